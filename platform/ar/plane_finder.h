// PlaneFinderBehaviour: turns a tap on the camera view into a floor hit.
// A tap is one finger down and up again within the drag threshold, with no
// other finger down meanwhile, that did not start on the UI (a control, or a
// panel over the view); drags, pinches and taps on the overlay never count.
// Each tap raises OnInteractiveHitTest with the floor hit under it, or null
// when the ray misses the floor. A reticle object, when set, follows the
// floor point at the screen's centre while the device tracker runs.
#pragma once

#include <functional>
#include <vector>

#include "platform/ar/ar_types.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace platform {
class GameObject;
}

namespace platform::ar {

// An event with a hit-test result (null for a miss), bound like a button's.
class HitTestEvent {
 public:
  template <class T>
  void AddSceneListener(T* target, void (T::*method)(const HitTestResult*)) {
    listeners_.push_back(
        {WeakRef<Object>(target), true,
         [method](Object* o, const HitTestResult* r) { (static_cast<T*>(o)->*method)(r); }});
  }
  void AddListener(std::function<void(const HitTestResult*)> action) {
    listeners_.push_back({WeakRef<Object>(), false,
                          [a = std::move(action)](Object*, const HitTestResult* r) { a(r); }});
  }
  size_t listenerCount() const { return listeners_.size(); }
  void Invoke(const HitTestResult* result) const;

 private:
  struct Listener {
    WeakRef<Object> target;
    bool has_target;
    std::function<void(Object*, const HitTestResult*)> call;
  };
  std::vector<Listener> listeners_;
};

class PlaneFinderBehaviour : public ComponentBase<PlaneFinderBehaviour> {
 public:
  HitTestEvent OnInteractiveHitTest;
  WeakRef<GameObject> reticle;
  float dragThreshold = 10;  // screen pixels

  // A tap at a screen point (pixels, origin bottom-left): the hit test and
  // the event, as a finger's tap does.
  void Tap(Vec2 screen_point);
  // Delivers a result made elsewhere (the driver's injected hits).
  void Deliver(const HitTestResult* result) { OnInteractiveHitTest.Invoke(result); }
  int tapCount() const { return taps_; }

  void Update() override;
  void OnDisabled() override;

 private:
  bool OnUi(Vec2 screen_point) const;
  void MoveReticle();

  struct Gesture {
    bool active = false;
    int finger = 0;
    Vec2 start{0, 0};
    bool spoiled = false;  // moved too far, another finger, or on the UI
  };
  Gesture gesture_;
  int taps_ = 0;
};

}  // namespace platform::ar
