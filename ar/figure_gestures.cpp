/*
 * Turns one frame of touch movement into a rotation or a scale change on a transform. It keeps no
 * state, so the caller sums PinchStep's results and passes the sum to ScaleByPinch.
 */
#include "ar/figure_gestures.h"

#include <algorithm>

namespace sculptora {

void TurnByDrag(platform::Transform& t, const platform::Touch& touch, float degrees_per_second,
                float dt) {
  float dx = touch.deltaPosition.x;
  if (dx == 0) return;
  t.Rotate({0, dx > 0 ? 1.0f : -1.0f, 0}, degrees_per_second * dt, platform::Space::kSelf);
}

float PinchStep(const platform::Touch& a, const platform::Touch& b) {
  float before = glm::length((a.position - a.deltaPosition) - (b.position - b.deltaPosition));
  float now = glm::length(a.position - b.position);
  return (before - now) / 10;
}

void ScaleByPinch(platform::Transform& t, float gain, float amount, float dt) {
  // With gain 0.05, amount 10 and dt 0.02 the factor is 0.99; spreading fingers give a negative
  // amount and a factor above 1.
  float factor = std::max(1 - gain * amount * dt, kMinFrameScaleFactor);
  platform::Vec3 s = t.localScale() * factor;
  s = glm::max(s, platform::Vec3(kMinScale));
  if (s != t.localScale()) t.SetLocalScale(s);
}

}  // namespace sculptora
