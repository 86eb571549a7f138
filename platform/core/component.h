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
#include <vector>

#include "platform/core/object.h"
#include "platform/core/task.h"

namespace platform {

class Engine;
class GameObject;
class Lifecycle;
class Transform;

// Kinds of platform components that hot engine paths look up by tag rather
// than by dynamic type (the UI layout walks every object of a canvas).
enum class ComponentRole : uint8_t { kGeneric, kRectTransform, kCanvas, kMask, kGraphic };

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
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool isActiveAndEnabled() const { return live_; }
  bool destroyPending() const;
  ComponentRole role() const { return role_; }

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
  void set_role(ComponentRole role) { role_ = role; }

 private:
  friend class Engine;
  friend class GameObject;
  friend class Lifecycle;

  GameObject* game_object_ = nullptr;
  bool enabled_ = true;
  ComponentRole role_ = ComponentRole::kGeneric;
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
