// TweenManager: values animated over time — positions (world or local, one
// axis or all), anchored positions, scales, colours and plain floats — with
// easing curves, delays, loops (restart or yoyo), update and completion
// callbacks. Tweens are stepped once per frame by the frame clock's scaled
// time, so tests run them on the virtual clock. Each tween belongs to a
// target object: it ends when the target is destroyed, and all tweens of a
// target can be killed at once.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/tween/ease.h"

namespace platform {

class GameObject;
class Graphic;
class RectTransform;
class Transform;

enum class LoopType { kRestart, kYoyo };

struct TweenState;

// A handle to a running tween; settings return the handle for chaining.
class Tween {
 public:
  Tween() = default;
  explicit Tween(std::shared_ptr<TweenState> state) : state_(std::move(state)) {}

  Tween& SetEase(Ease ease);
  Tween& SetDelay(float seconds);
  // loops: how many times it plays (-1: for ever); a yoyo plays back and
  // forth, one direction per loop.
  Tween& SetLoops(int loops, LoopType type = LoopType::kRestart);
  Tween& OnUpdate(std::function<void()> callback);
  Tween& OnComplete(std::function<void()> callback);
  // Stops it; with `complete` it first jumps to its end and completes.
  void Kill(bool complete = false);
  bool active() const;

 private:
  std::shared_ptr<TweenState> state_;
};

class TweenManager {
 public:
  TweenManager() = default;
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // Calls `apply` with values from `from` to `to` over `duration` seconds.
  Tween Value(Object* target, float from, float to, float duration,
              std::function<void(float)> apply);
  Tween Move(Transform& transform, Vec3 to, float duration);        // world position
  Tween MoveLocal(Transform& transform, Vec3 to, float duration);   // local position
  Tween MoveAxis(Transform& transform, int axis, float to, float duration);  // world x/y/z
  Tween MoveLocalAxis(Transform& transform, int axis, float to, float duration);
  Tween Scale(Transform& transform, Vec3 to, float duration);
  Tween AnchorPosition(RectTransform& rect, Vec2 to, float duration);
  Tween Fade(Graphic& graphic, Color to, float duration);

  // Kills the tweens of a target (or of any object below it, for a scene
  // object and its components).
  void KillTarget(const Object* target, bool complete = false);
  void KillAll(bool complete = false);
  int Count() const;
  int CountFor(const Object* target) const;

  // Engine frame point.
  void Step(float delta_seconds);

  Ease defaultEase = Ease::kOutQuad;

 private:
  Tween Add(Object* target, float duration, std::function<void(float)> apply);
  std::vector<std::shared_ptr<TweenState>> tweens_;
};

}  // namespace platform
