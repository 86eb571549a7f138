/*
 * Decides when a component's hooks run, and keeps a hook's exception from reaching the caller.
 * RefreshComponent compares what a component should be with what it is and calls the created,
 * enabled or disabled hook; a newly live one waits in the start queue until RunStarts calls Start
 * and puts it on the per-frame lists that RunList walks. Destroying has two steps: QueueDestroy
 * marks the target and takes it off the lists at once, and FlushDestroys later runs the last hooks
 * and frees it. Hooks may call back into this code, so state flags are set and queues swapped out
 * before they run.
 */
#include "platform/core/lifecycle.h"

#include <exception>
#include <string>
#include <typeinfo>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/type_name.h"

namespace platform {

namespace {

const char* HookName(int hook) {
  static const char* names[] = {"OnCreated", "OnEnabled", "Start",      "FixedUpdate", "Update",
                                "LateUpdate", "OnDisabled", "OnDestroyed", "OnAppQuit"};
  return names[hook];
}

// Pre-order list of a subtree, taken before any hook can change it.
void Collect(GameObject* object, std::vector<GameObject*>& out) {
  out.push_back(object);
  for (const auto& child : object->children()) Collect(child.get(), out);
}

}  // namespace

Lifecycle::Lifecycle(Logger& log)
    : log_(log),
      fixed_updates_(&Component::fixed_update_slot_),
      updates_(&Component::update_slot_),
      late_updates_(&Component::late_update_slot_) {}

// Call this only from inside a catch block: the bare throw raises the current exception again to
// learn its type, and with none in flight the program would terminate.
void Lifecycle::ReportFailure(Component* c, Hook hook) {
  try {
    throw;
  } catch (const std::exception& e) {
    log_.Exception(TypeName(typeid(*c)) + "." + HookName(static_cast<int>(hook)) + ": " + e.what());
  } catch (...) {
    log_.Exception(TypeName(typeid(*c)) + "." + HookName(static_cast<int>(hook)) + ": unknown error");
  }
}

void Lifecycle::Call(Component* c, Hook hook) {
  try {
    switch (hook) {
      case Hook::kCreated: c->OnCreated(); break;
      case Hook::kEnabled: c->OnEnabled(); break;
      case Hook::kStart: c->Start(); break;
      case Hook::kFixedUpdate: c->FixedUpdate(); break;
      case Hook::kUpdate: c->Update(); break;
      case Hook::kLateUpdate: c->LateUpdate(); break;
      case Hook::kDisabled: c->OnDisabled(); break;
      case Hook::kDestroyed: c->OnDestroyed(); break;
      case Hook::kAppQuit: c->OnAppQuit(); break;
    }
  } catch (...) {
    ReportFailure(c, hook);
  }
}

void Lifecycle::OnComponentAttached(Component* c) {
  if (c->game_object_->isPrototype()) return;
  if (building()) {
    c->build_pending_ = true;
    built_.push_back(c);
    return;
  }
  RefreshComponent(c);
}

void Lifecycle::EndBuild() {
  if (--build_depth_ > 0) return;
  std::vector<Component*> built;
  built.swap(built_);
  // The flags are all cleared before the first hook runs: a hook may refresh another component of
  // this build, and one still flagged would be skipped.
  for (Component* c : built) c->build_pending_ = false;
  // Components are not freed before the end of the frame, so the pointers
  // stay valid while the hooks below run.
  for (Component* c : built) RefreshComponent(c);
}

void Lifecycle::RefreshSubtree(GameObject* object) {
  if (object->isPrototype()) return;
  std::vector<GameObject*> objects;
  Collect(object, objects);
  for (GameObject* o : objects) {
    // Hooks may add components; index so that those are seen too.
    for (size_t i = 0; i < o->components_.size(); ++i) RefreshComponent(o->components_[i].get());
  }
}

void Lifecycle::RefreshComponent(Component* c) {
  if (c->destroyed_ || c->build_pending_) return;
  GameObject& go = *c->game_object_;
  if (go.isPrototype()) return;
  if (go.activeInHierarchy() && !c->created_) {
    // Set before the call, so a refresh from inside OnCreated does not run it a second time.
    c->created_ = true;
    Call(c, Hook::kCreated);
    if (c->destroyed_) return;
  }
  // Worked out after OnCreated, which may have disabled the component or deactivated its object.
  bool should_live = go.activeInHierarchy() && c->enabled_ && c->created_;
  if (should_live && !c->live_) {
    c->live_ = true;
    Call(c, Hook::kEnabled);
    // Start (or, once started, a place in the per-frame lists) comes at the
    // next start pass: the lists never grow while they run.
    if (!c->start_queued_) {
      c->start_queued_ = true;
      start_queue_.emplace_back(c);
    }
  } else if (!should_live && c->live_) {
    c->live_ = false;
    UnregisterAll(c);
    Call(c, Hook::kDisabled);
  }
}

void Lifecycle::RegisterAll(Component* c) {
  if (c->wants_fixed_update_) Register(fixed_updates_, c);
  if (c->wants_update_) Register(updates_, c);
  if (c->wants_late_update_) Register(late_updates_, c);
}

void Lifecycle::UnregisterAll(Component* c) {
  Unregister(fixed_updates_, c);
  Unregister(updates_, c);
  Unregister(late_updates_, c);
}

void Lifecycle::RunStarts() {
  // Starts may create objects whose components start in this pass as well.
  for (int pass = 0; pass < 64 && !start_queue_.empty(); ++pass) {
    // Components queued by a Start land in the emptied start_queue_ and get the next pass; after
    // 64 passes the rest wait for the next call.
    std::vector<WeakRef<Component>> queue;
    queue.swap(start_queue_);
    for (auto& ref : queue) {
      Component* c = ref.get();
      if (!c) continue;
      // Cleared even when the component is skipped below, so it can queue again the next time it
      // goes live.
      c->start_queued_ = false;
      if (!c->live_ || c->dying_) continue;
      if (!c->started_) {
        c->started_ = true;
        Call(c, Hook::kStart);
        if (c->destroyed_ || !c->live_ || c->dying_) continue;
      }
      RegisterAll(c);
    }
  }
}

void Lifecycle::Register(List& list, Component* c) {
  if (c->*list.slot >= 0) return;
  c->*list.slot = static_cast<int>(list.items.size());
  list.items.push_back(c);
}

void Lifecycle::Unregister(List& list, Component* c) {
  int slot = c->*list.slot;
  if (slot < 0) return;
  // A hole is left instead of erasing, because RunList may be walking these items and the other
  // components' slots must stay right.
  list.items[static_cast<size_t>(slot)] = nullptr;
  c->*list.slot = -1;
  ++list.holes;
}

// Closes the holes in place and keeps the order: A, hole, B becomes A, B, and B's slot goes from 2
// to 1.
void Lifecycle::Compact(List& list) {
  size_t out = 0;
  for (Component* c : list.items) {
    if (!c) continue;
    c->*list.slot = static_cast<int>(out);
    list.items[out++] = c;
  }
  list.items.resize(out);
  list.holes = 0;
}

// Clearing the wants flag as well keeps RegisterAll from adding the component again after it is
// disabled and enabled.
void Lifecycle::DropFromList(Component* c, int Component::*slot) {
  if (slot == &Component::update_slot_) {
    c->wants_update_ = false;
    Unregister(updates_, c);
  } else if (slot == &Component::late_update_slot_) {
    c->wants_late_update_ = false;
    Unregister(late_updates_, c);
  } else if (slot == &Component::fixed_update_slot_) {
    c->wants_fixed_update_ = false;
    Unregister(fixed_updates_, c);
  }
}

template <Lifecycle::Hook hook>
void Lifecycle::RunList(List& list) {
  // Compacting moves items, so it waits until no list is running. With 100 holes, a list of 150
  // items is compacted and one of 300 is not.
  if (running_lists_ == 0 && list.holes > 64 && list.holes * 2 > list.items.size()) Compact(list);
  ++running_lists_;
  // Components registered meanwhile start their updates in the next frame.
  // The list may grow while it runs, so it is indexed, never iterated.
  // Nothing registers while a list runs (that happens in RunStarts), so the
  // storage stays put; slots may only be cleared.
  Component* const* items = list.items.data();
  const size_t count = list.items.size();
  size_t i = 0;
  while (i < count) {
    // The try surrounds the loop, not each call. After an exception i still points at the
    // component that threw, so the handler steps past it and the outer loop resumes with the next.
    try {
      for (; i < count; ++i) {
        // Only live components that are not dying are in the lists.
        Component* c = items[i];
        if (!c) continue;
        if constexpr (hook == Hook::kUpdate) c->Update();
        if constexpr (hook == Hook::kLateUpdate) c->LateUpdate();
        if constexpr (hook == Hook::kFixedUpdate) c->FixedUpdate();
      }
    } catch (...) {
      if (Component* c = items[i]) ReportFailure(c, hook);
      ++i;
    }
  }
  --running_lists_;
}

void Lifecycle::RunFixedUpdates() { RunList<Hook::kFixedUpdate>(fixed_updates_); }
void Lifecycle::RunUpdates() { RunList<Hook::kUpdate>(updates_); }
void Lifecycle::RunLateUpdates() { RunList<Hook::kLateUpdate>(late_updates_); }

void Lifecycle::QueueDestroy(GameObject* object) {
  if (!object || object->destroy_pending_) return;
  std::vector<GameObject*> objects;
  Collect(object, objects);
  for (GameObject* o : objects) {
    // Marking the whole subtree makes a later QueueDestroy of a descendant do nothing; only the
    // top object needs a place in the queue.
    o->destroy_pending_ = true;
    for (auto& c : o->components_) MarkDying(c.get());
  }
  destroy_objects_.emplace_back(object);
}

void Lifecycle::QueueDestroy(Component* c) {
  if (!c || c->destroy_queued_) return;
  c->destroy_queued_ = true;
  MarkDying(c);
  destroy_components_.emplace_back(c);
}

void Lifecycle::FlushDestroys() {
  for (int pass = 0; pass < 64 && (!destroy_objects_.empty() || !destroy_components_.empty());
       ++pass) {
    // Hooks may queue more destroys, which the next pass takes, up to 64 passes; what is left
    // stays queued. Weak references let targets that an earlier step freed be skipped.
    std::vector<WeakRef<Component>> components;
    components.swap(destroy_components_);
    for (auto& ref : components)
      if (Component* c = ref.get()) DestroyComponentNow(c);
    std::vector<WeakRef<GameObject>> objects;
    objects.swap(destroy_objects_);
    for (auto& ref : objects)
      if (GameObject* o = ref.get()) DestroyNow(o);
  }
}

void Lifecycle::RunDestroyHooks(Component* c) {
  if (c->destroyed_) return;
  if (c->live_) {
    c->live_ = false;
    Call(c, Hook::kDisabled);
  }
  // Set between the two hooks: GetComponent still finds the component during OnDisabled but no
  // longer during OnDestroyed.
  c->destroyed_ = true;
  // A component whose object was never active had no OnCreated and gets no OnDestroyed.
  if (c->created_) Call(c, Hook::kDestroyed);
  c->StopAllTasks();
  UnregisterAll(c);
}

void Lifecycle::MarkDying(Component* c) {
  // live_ stays as it is, so RunDestroyHooks still calls OnDisabled.
  c->dying_ = true;
  UnregisterAll(c);
}

void Lifecycle::DestroyNow(GameObject* object) {
  std::vector<GameObject*> objects;
  Collect(object, objects);
  for (GameObject* o : objects) {
    // Marked again here to cover objects and components added since QueueDestroy went through the
    // tree.
    o->destroy_pending_ = true;
    for (auto& c : o->components_) MarkDying(c.get());
  }
  for (GameObject* o : objects)
    for (size_t i = 0; i < o->components_.size(); ++i) RunDestroyHooks(o->components_[i].get());
  // A hook may have moved the object out of this tree or destroyed it; it is
  // freed by whoever owns it now.
  std::unique_ptr<GameObject> owned;
  if (GameObject* parent = object->parent()) {
    owned = parent->DetachChild(object);
  } else if (object->scene_) {
    owned = object->scene_->TakeRoot(object);
  }
}

void Lifecycle::DestroyComponentNow(Component* c) {
  RunDestroyHooks(c);
  auto& list = c->game_object_->components_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == c) {
      // Moved out first, so that the component is destroyed once the list is whole again.
      std::unique_ptr<Component> owned = std::move(*it);
      list.erase(it);
      break;
    }
  }
}

void Lifecycle::NotifyQuit(GameObject* object) {
  std::vector<GameObject*> objects;
  Collect(object, objects);
  // The index allows for hooks that add components; a component that is not live is not told.
  for (GameObject* o : objects)
    for (size_t i = 0; i < o->components_.size(); ++i)
      if (o->components_[i]->live_) Call(o->components_[i].get(), Hook::kAppQuit);
}

}  // namespace platform
