// Component: behaviour attached to a scene object.
//
// Lifecycle, in this order (see docs/architecture.md):
//   OnCreated   once, when the object is first active in the hierarchy
//               (for a scene or template: after the whole tree is built)
//   OnEnabled   each time it becomes active and enabled
//   Start       once, before its first Update
//   FixedUpdate / Update / LateUpdate   per frame while active and enabled
//   OnDisabled  each time it stops being active and enabled
//   OnDestroyed once, when the destroy takes effect (end of frame)
//   OnAppQuit   when the app quits
//
// Concrete components derive from ComponentBase<Self> (or
// ComponentBase<Self, SomeComponent>) so that templates can copy them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/task.h"

namespace platform {

class Engine;
class GameObject;
class Lifecycle;
class Transform;

class EngineCore;

// A role is a tag that hot engine paths use to find a kind of component
// without a dynamic cast (the UI layout walks every object of a canvas).
// A kind takes its role in its constructor with TakeRole(this), and its
// subclasses keep it; lookups name the kind (FindByRole<Canvas>()), so the
// cast they make always holds.
template <class T>
struct ComponentRoleTag {
  static constexpr char id = 0;
};
using ComponentRole = const char*;
template <class T>
constexpr ComponentRole RoleOf() {
  return &ComponentRoleTag<T>::id;
}

class Component : public Object {
 public:
  Component() = default;
  // A copy (made by a template) has no object, tasks or lifecycle state yet.
  Component(const Component& other)
      : Object(other), enabled_(other.enabled_), role_(other.role_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override;

  GameObject& gameObject() const { return *game_object_; }
  Transform& transform() const;
  // The engine and its services, for code above the engine.
  Engine& engine() const;
  // The ground floor of the engine, for code below it (see engine_core.h).
  EngineCore& core() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool isActiveAndEnabled() const { return live_; }
  bool destroyPending() const;
  template <class T>
  bool HasRole() const {
    return role_ == RoleOf<T>();
  }
  // This component as the kind whose role it took, else null.
  template <class T>
  T* AsRole() {
    return HasRole<T>() ? static_cast<T*>(this) : nullptr;
  }

  // Starts a frame task owned by this component (see task.h).
  TaskHandle StartTask(Task task);
  void StopAllTasks();
  void StopTask(TaskRoot* root);
  void ReleaseTask(TaskRoot* root);
  size_t taskCount() const { return tasks_.size(); }
  // Runs `action` once after `seconds` of game time, unless this component
  // is destroyed first.
  TaskHandle Invoke(std::function<void()> action, float seconds);

  virtual std::unique_ptr<Component> Clone() const = 0;

  // Hooks; see the order above. Overriding Update, LateUpdate or FixedUpdate
  // is what puts a component in the per-frame lists.
  virtual void OnCreated() {}
  virtual void OnEnabled() {}
  virtual void Start() {}
  virtual void FixedUpdate();
  virtual void Update();
  virtual void LateUpdate();
  virtual void OnDisabled() {}
  virtual void OnDestroyed() {}
  virtual void OnAppQuit() {}

 protected:
  template <class T>
  void TakeRole(T* self) {
    static_assert(std::is_base_of_v<Component, T>);
    role_ = self == this ? RoleOf<T>() : nullptr;
  }

 private:
  friend class EngineCore;
  friend class GameObject;
  friend class Lifecycle;

  GameObject* game_object_ = nullptr;
  bool enabled_ = true;
  ComponentRole role_ = nullptr;
  // Lifecycle state, kept by Lifecycle.
  bool created_ = false;
  bool live_ = false;  // OnEnabled has run and OnDisabled has not
  bool started_ = false;
  bool start_queued_ = false;
  bool destroyed_ = false;
  bool destroy_queued_ = false;
  bool dying_ = false;  // this component or its object is queued for destruction
  bool build_pending_ = false;
  bool wants_update_ = true;
  bool wants_late_update_ = true;
  bool wants_fixed_update_ = true;
  int update_slot_ = -1;
  int late_update_slot_ = -1;
  int fixed_update_slot_ = -1;
  std::vector<std::unique_ptr<TaskRoot>> tasks_;
};

template <class Self, class Base = Component>
class ComponentBase : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Self>(static_cast<const Self&>(*this));
  }
};

}  // namespace platform
