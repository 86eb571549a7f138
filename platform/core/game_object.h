// GameObject: a named scene object with a transform, components and child
// objects. Objects are made by the Engine (CreateObject, Instantiate) and
// owned by their parent or their scene; Destroy takes effect at the end of
// the frame, and until then the object still counts as present.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/transform.h"

namespace platform {

class Engine;
class EngineCore;
class Scene;

class GameObject final : public Object {
 public:
  GameObject(EngineCore& core, std::string name);
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  // The engine and its services, for code above the engine.
  Engine& engine() const;
  // The ground floor of the engine, for code below it.
  EngineCore& core() const { return *core_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);
  bool destroyPending() const { return destroy_pending_; }
  // A template's stored tree: never runs lifecycle hooks.
  bool isPrototype() const { return prototype_; }

  GameObject* parent() const { return parent_; }
  GameObject* root();
  Scene* scene() const;
  size_t childCount() const { return children_.size(); }
  GameObject* child(size_t index) const { return children_.at(index).get(); }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  // nullptr makes it a root object of its scene. keep_world keeps the world
  // position, rotation and scale.
  void SetParent(GameObject* new_parent, bool keep_world = true);
  // Descendant by a '/'-separated path of names ("Panel/Button").
  GameObject* Find(std::string_view path) const;
  bool IsChildOf(const GameObject* ancestor) const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    AttachComponent(std::move(owned));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth-first in child order.
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const {
    if (!include_inactive && !active_in_hierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const auto& c : children_)
      if (T* t = c->GetComponentInChildren<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const {
    std::vector<T*> out;
    CollectInChildren(out, include_inactive);
    return out;
  }
  // Appends every component on this object and its active descendants that
  // took the role of one of the kinds Ts (see ComponentRole) to that kind's
  // list, in the order GetComponentsInChildren gives: one walk for several
  // kinds, tag compares instead of casts. For paths that run every frame.
  // Subtrees that never held one of those kinds are skipped whole.
  template <class... Ts>
  void CollectByRole(std::vector<Ts*>&... out) const {
    CollectByRoleIn((RoleBit(RoleOf<Ts>()) | ...), out...);
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // The first component that took the role of kind T (see ComponentRole):
  // as quick as a tag compare, without a dynamic cast.
  template <class T>
  T* FindByRole() const {
    for (const auto& c : components_)
      if (c->HasRole<T>() && !c->destroyed_) return static_cast<T*>(c.get());
    return nullptr;
  }

 private:
  friend class EngineCore;
  friend class Lifecycle;
  friend class Scene;
  friend class SceneManager;
  friend class Template;

  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy_) return;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (const auto& c : children_) c->CollectInChildren(out, include_inactive);
  }
  template <class... Ts>
  void CollectByRoleIn(uint64_t wanted, std::vector<Ts*>&... out) const {
    if (!active_in_hierarchy_ || !(roles_below_ & wanted)) return;
    for (const auto& c : components_) {
      if (c->destroyed_) continue;
      ((c->HasRole<Ts>() ? out.push_back(static_cast<Ts*>(c.get())) : void()), ...);
    }
    for (const auto& child : children_) child->CollectByRoleIn(wanted, out...);
  }
  // A bit standing for a role in roles_below_ (several roles may share one).
  static uint64_t RoleBit(ComponentRole role);
  // Marks this object and its ancestors as holding these roles below them.
  void AddRolesBelow(uint64_t roles);
  void AttachComponent(std::unique_ptr<Component> component);
  void RecomputeActiveInHierarchy();
  std::unique_ptr<GameObject> DetachChild(GameObject* child);

  EngineCore* core_;
  std::string name_;
  Transform transform_;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroy_pending_ = false;
  bool prototype_ = false;
  // The roles of the components on this object and on its descendants, or
  // of ones they had: it only grows, so it may claim a role no longer there.
  uint64_t roles_below_ = 0;
  GameObject* parent_ = nullptr;
  Scene* scene_ = nullptr;  // set on root objects
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace platform
