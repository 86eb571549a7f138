// Lifecycle: runs the components' hooks in their documented order — creation
// and enable/disable as objects change, Start before the first update, the
// per-frame lists, and the end-of-frame destroy queue.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/object.h"

namespace platform {

class Component;
class GameObject;
class Logger;

class Lifecycle {
 public:
  explicit Lifecycle(Logger& log);
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  // While a build is open (a scene or a template copy being made), new
  // components wait; closing the outermost build creates them in order, as
  // a scene file's objects are all in place before any of them wakes.
  void BeginBuild() { ++build_depth_; }
  void EndBuild();
  bool building() const { return build_depth_ > 0; }

  void OnComponentAttached(Component* component);
  // Re-evaluates created/enabled state after activation or parenting changes.
  void RefreshSubtree(GameObject* object);
  void RefreshComponent(Component* component);

  void RunStarts();
  void RunFixedUpdates();
  void RunUpdates();
  void RunLateUpdates();
  // Called from the base hooks: the component does not override them.
  void DropFromList(Component* component, int Component::*slot);

  void QueueDestroy(GameObject* object);
  void QueueDestroy(Component* component);
  // Applies every queued destroy (and those that the hooks queue meanwhile).
  void FlushDestroys();
  // Destroys at once: used for scene unloads and shutdown, never while a
  // frame task of the object runs.
  void DestroyNow(GameObject* object);
  void DestroyComponentNow(Component* component);
  // Calls OnAppQuit on every live component under `object`.
  void NotifyQuit(GameObject* object);

  size_t updateListSize() const { return updates_.items.size() - updates_.holes; }

 private:
  enum class Hook { kCreated, kEnabled, kStart, kFixedUpdate, kUpdate, kLateUpdate, kDisabled,
                    kDestroyed, kAppQuit };
  struct List {
    explicit List(int Component::*s) : slot(s) {}
    std::vector<Component*> items;
    size_t holes = 0;
    int Component::*slot;
  };
  void Call(Component* component, Hook hook);
  void ReportFailure(Component* component, Hook hook);
  template <Hook hook>
  void RunList(List& list);
  void Register(List& list, Component* component);
  void Unregister(List& list, Component* component);
  void RegisterAll(Component* component);
  void UnregisterAll(Component* component);
  void MarkDying(Component* component);
  void Compact(List& list);
  void RunDestroyHooks(Component* component);

  Logger& log_;
  int build_depth_ = 0;
  int running_lists_ = 0;
  std::vector<Component*> built_;
  std::vector<WeakRef<Component>> start_queue_;
  List fixed_updates_;
  List updates_;
  List late_updates_;
  std::vector<WeakRef<GameObject>> destroy_objects_;
  std::vector<WeakRef<Component>> destroy_components_;
};

}  // namespace platform
