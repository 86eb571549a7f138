#include "platform/core/game_object.h"

#include <algorithm>
#include <mutex>

#include "platform/core/engine_core.h"
#include "platform/core/scene.h"

namespace platform {

GameObject::GameObject(EngineCore& core, std::string name)
    : core_(&core), name_(std::move(name)), transform_(this) {}

GameObject::~GameObject() {
  // Children first, then own components, so that a component's destructor
  // never sees a half-freed subtree below it.
  children_.clear();
  components_.clear();
  // Whatever held this object's transform by pointer looks it up anew.
  Transform::MarkHierarchyChanged();
}

Engine& GameObject::engine() const { return core_->engine(); }

GameObject* GameObject::root() {
  GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

Scene* GameObject::scene() const {
  const GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return o->scene_;
}

void GameObject::SetActive(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  Transform::MarkHierarchyChanged();
  RecomputeActiveInHierarchy();
  core_->lifecycle().RefreshSubtree(this);
}

void GameObject::RecomputeActiveInHierarchy() {
  active_in_hierarchy_ = active_self_ && (!parent_ || parent_->active_in_hierarchy_);
  for (auto& child : children_) child->RecomputeActiveInHierarchy();
}

std::unique_ptr<GameObject> GameObject::DetachChild(GameObject* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == child) {
      std::unique_ptr<GameObject> owned = std::move(*it);
      children_.erase(it);
      owned->parent_ = nullptr;
      return owned;
    }
  }
  return nullptr;
}

void GameObject::SetParent(GameObject* new_parent, bool keep_world) {
  if (new_parent == parent_ || new_parent == this) return;
  if (new_parent && new_parent->IsChildOf(this)) return;  // would make a cycle
  Vec3 world_position = transform_.position();
  Quat world_rotation = transform_.rotation();
  Vec3 world_scale = transform_.lossyScale();

  std::unique_ptr<GameObject> self;
  Scene* home = scene();
  if (parent_) {
    self = parent_->DetachChild(this);
  } else if (scene_) {
    self = scene_->TakeRoot(this);
  }
  if (!self) return;  // a template root is owned by its template
  if (new_parent) {
    parent_ = new_parent;
    new_parent->children_.push_back(std::move(self));
    new_parent->AddRolesBelow(roles_below_);
  } else {
    home->AddRoot(std::move(self));
  }
  if (keep_world) {
    transform_.SetPosition(world_position);
    transform_.SetRotation(world_rotation);
    Vec3 parent_scale = parent_ ? parent_->transform_.lossyScale() : Vec3(1, 1, 1);
    Vec3 s = world_scale;
    for (int i = 0; i < 3; ++i) s[i] = parent_scale[i] != 0 ? world_scale[i] / parent_scale[i] : 0;
    transform_.SetLocalScale(s);
  }
  RecomputeActiveInHierarchy();
  core_->lifecycle().RefreshSubtree(this);
}

GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* current = this;
  while (!path.empty() && current) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (const auto& c : current->children_) {
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    }
    current = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(current == this ? nullptr : current);
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
  for (const GameObject* o = parent_; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

uint64_t GameObject::RoleBit(ComponentRole role) {
  if (!role) return 0;
  // Bits handed out as roles are first seen; past 63 roles the last bit
  // stands for all the others. Templates may be built off the main thread.
  static std::mutex mutex;
  static std::vector<ComponentRole> roles;
  std::lock_guard lock(mutex);
  auto it = std::find(roles.begin(), roles.end(), role);
  size_t index = static_cast<size_t>(it - roles.begin());
  if (it == roles.end() && roles.size() < 63) roles.push_back(role);
  return uint64_t{1} << std::min<size_t>(index, 63);
}

void GameObject::AddRolesBelow(uint64_t roles) {
  // An ancestor holds at least what its descendants hold: stop at the first
  // that has them all.
  for (GameObject* o = this; o && (o->roles_below_ & roles) != roles; o = o->parent_) o->roles_below_ |= roles;
}

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  AddRolesBelow(RoleBit(raw->role_));
  raw->game_object_ = this;
  raw->dying_ = destroy_pending_;  // never joins the per-frame lists
  components_.push_back(std::move(component));
  core_->lifecycle().OnComponentAttached(raw);
}

}  // namespace platform
