/*
 * Wires the core's members together and creates scene objects, either empty or as copies of an
 * existing tree. A copy is built detached by recursion, has its references redirected, and only
 * then joins a parent or the active scene, all between the lifecycle's BeginBuild and EndBuild.
 * Ownership sits with the parent or scene, so callers get plain pointers, except for prototypes.
 */
#include "platform/core/engine_core.h"

#include "platform/core/template.h"

namespace platform {

EngineCore::EngineCore(Engine& owner, EngineOptions& options)
    : owner_(owner),
      settings_(std::move(options.settings)),
      clock_(options.clock),
      data_(options.data_dir),
      streaming_assets_(options.streaming_assets_dir),
      main_thread_(clock_, log_),
      lifecycle_(log_),
      scheduler_(clock_, log_),
      scenes_(*this) {
  log_.set_stderr_enabled(options.log_to_stderr);
  log_.set_debug_enabled(settings_.Get("log.debug", "false") == "true");
  // Built here in the body because it needs the settings and both folder roots in place.
  system_ = SystemInfo::FromSettings(settings_, data_.root().string(),
                                     streaming_assets_.root().string());
}

// Members go in reverse order of declaration: the scenes first, while the lifecycle and log their
// objects may use still exist.
EngineCore::~EngineCore() = default;

GameObject* EngineCore::CreateObject(std::string name, GameObject* parent) {
  auto object = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* raw = object.get();
  if (parent) {
    raw->parent_ = parent;
    raw->prototype_ = parent->prototype_;
    parent->children_.push_back(std::move(object));
  } else {
    scenes_.activeScene().AddRoot(std::move(object));
  }
  // Must follow the linking above, since it reads the parent's active state.
  raw->RecomputeActiveInHierarchy();
  return raw;
}

std::unique_ptr<GameObject> EngineCore::CreatePrototype(std::string name) {
  auto object = std::make_unique<GameObject>(*this, std::move(name));
  object->prototype_ = true;
  return object;
}

std::unique_ptr<GameObject> EngineCore::CloneTree(const GameObject& original, CloneScope& scope) {
  auto copy = std::make_unique<GameObject>(*this, original.name());
  // Records original and copy as a pair, so that RemapReferences can later redirect pointers
  // within the tree.
  scope.Map(&original, copy.get());
  copy->active_self_ = original.active_self_;
  copy->transform_.CopyLocalFrom(original.transform_);
  for (const auto& c : original.components_) {
    if (c->destroyed_) continue;
    std::unique_ptr<Component> component_copy = c->Clone();
    scope.Map(c.get(), component_copy.get());
    copy->AttachComponent(std::move(component_copy));
  }
  for (const auto& child : original.children_) {
    if (child->destroy_pending_) continue;
    auto child_copy = CloneTree(*child, scope);
    child_copy->parent_ = copy.get();
    // The child was cloned without a parent, so its roles stopped climbing at the child itself;
    // they are merged upward here.
    copy->AddRolesBelow(child_copy->roles_below_);
    copy->children_.push_back(std::move(child_copy));
  }
  return copy;
}

GameObject* EngineCore::Instantiate(const GameObject& original, GameObject* parent) {
  lifecycle_.BeginBuild();
  GameObject* raw = nullptr;
  {
    CloneScope scope;
    std::unique_ptr<GameObject> copy = CloneTree(original, scope);
    // Waits for the whole tree, as a component may refer to an object cloned after it.
    scope.RemapReferences();
    raw = copy.get();
    if (parent) {
      raw->parent_ = parent;
      parent->children_.push_back(std::move(copy));
      parent->AddRolesBelow(raw->roles_below_);
    } else {
      scenes_.activeScene().AddRoot(std::move(copy));
      // The clone took only local values: a child at local x 2 under an unrotated, unscaled parent
      // at x 10 would otherwise land at 2, not 12.
      if (!original.isPrototype()) {
        // A live object's copy starts where the original stands in the world.
        raw->transform_.SetPosition(original.transform().position());
        raw->transform_.SetRotation(original.transform().rotation());
      }
    }
    raw->prototype_ = parent && parent->prototype_;
    raw->RecomputeActiveInHierarchy();
  }
  lifecycle_.EndBuild();
  return raw;
}

GameObject* EngineCore::Instantiate(const Template& original, GameObject* parent) {
  return Instantiate(original.root(), parent);
}

}  // namespace platform
