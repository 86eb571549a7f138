// Event: an ordered list of actions without arguments, of two kinds.
// Scene listeners are bound by scene builders (scene data): they are copied
// with templates, and one bound to a target component is re-pointed at the
// copy's component and dropped once the target is gone. Run-time listeners
// are added by code; RemoveAllListeners removes only those. EventOf<Arg>
// is the same with one argument (a slider's new value).
#pragma once

#include <functional>
#include <vector>

#include "platform/core/object.h"

namespace platform {

class Event {
 public:
  Event() = default;
  // A copy keeps the scene listeners only, as a template copy does.
  Event(const Event& other) : scene_(other.scene_) {}
  Event& operator=(const Event& other) {
    scene_ = other.scene_;
    runtime_.clear();
    return *this;
  }

  void AddSceneListener(std::function<void()> action) {
    scene_.push_back({WeakRef<Object>(), false, [a = std::move(action)](Object*) { a(); }});
  }
  template <class T>
  void AddSceneListener(T* target, void (T::*method)()) {
    scene_.push_back({WeakRef<Object>(target), true,
                      [method](Object* o) { (static_cast<T*>(o)->*method)(); }});
  }
  template <class T, class Arg>
  void AddSceneListener(T* target, void (T::*method)(Arg), std::decay_t<Arg> argument) {
    scene_.push_back({WeakRef<Object>(target), true, [method, argument](Object* o) {
                        (static_cast<T*>(o)->*method)(argument);
                      }});
  }

  void AddListener(std::function<void()> action) { runtime_.push_back(std::move(action)); }
  // Removes the run-time listeners; scene listeners stay.
  void RemoveAllListeners() { runtime_.clear(); }

  size_t sceneListenerCount() const { return scene_.size(); }
  size_t listenerCount() const { return runtime_.size(); }

  // Scene listeners first, then run-time ones, each in the order added.
  void Invoke() const;

 private:
  struct SceneListener {
    WeakRef<Object> target;
    bool has_target;
    std::function<void(Object*)> call;
  };
  std::vector<SceneListener> scene_;
  std::vector<std::function<void()>> runtime_;
};

inline void Event::Invoke() const {
  // Copies: a listener may add or remove listeners.
  std::vector<SceneListener> scene = scene_;
  std::vector<std::function<void()>> runtime = runtime_;
  for (const auto& l : scene) {
    Object* target = l.target.object();
    if (l.has_target && !target) continue;
    l.call(target);
  }
  for (const auto& action : runtime) action();
}

template <class Arg>
class EventOf {
 public:
  EventOf() = default;
  EventOf(const EventOf& other) : scene_(other.scene_) {}
  EventOf& operator=(const EventOf& other) {
    scene_ = other.scene_;
    runtime_.clear();
    return *this;
  }

  void AddSceneListener(std::function<void(Arg)> action) {
    scene_.push_back({WeakRef<Object>(), false, [a = std::move(action)](Object*, Arg v) { a(v); }});
  }
  template <class T>
  void AddSceneListener(T* target, void (T::*method)(Arg)) {
    scene_.push_back({WeakRef<Object>(target), true,
                      [method](Object* o, Arg v) { (static_cast<T*>(o)->*method)(v); }});
  }
  void AddListener(std::function<void(Arg)> action) { runtime_.push_back(std::move(action)); }
  void RemoveAllListeners() { runtime_.clear(); }

  size_t sceneListenerCount() const { return scene_.size(); }
  size_t listenerCount() const { return runtime_.size(); }

  void Invoke(Arg value) const {
    std::vector<SceneListener> scene = scene_;
    std::vector<std::function<void(Arg)>> runtime = runtime_;
    for (const auto& l : scene) {
      Object* target = l.target.object();
      if (l.has_target && !target) continue;
      l.call(target, value);
    }
    for (const auto& action : runtime) action(value);
  }

 private:
  struct SceneListener {
    WeakRef<Object> target;
    bool has_target;
    std::function<void(Object*, Arg)> call;
  };
  std::vector<SceneListener> scene_;
  std::vector<std::function<void(Arg)>> runtime_;
};

}  // namespace platform
