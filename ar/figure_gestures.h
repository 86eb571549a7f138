// The AR scenes' touch gestures on the figure holder: one finger turns it
// about its own vertical axis at a constant speed in the direction of the
// finger's horizontal movement; two fingers scale it at a rate set by how
// much they have pinched together (or spread) since they came down.
#pragma once

#include <vector>

#include "platform/core/input.h"
#include "platform/core/transform.h"

namespace sculptora {

// A frame's scale factor never drops below this, and no axis of the scale
// below kMinScale: without the floors a fast pinch at a low frame rate makes
// the factor 0 or less (the figure gone for good, or inside out), and a long
// hold makes any scale underflow to 0.
inline constexpr float kMinFrameScaleFactor = 0.1f;
inline constexpr float kMinScale = 0.001f;

// Turns by `degrees_per_second` x dt about the local up axis, towards the
// sign of the touch's horizontal movement; nothing when it did not move
// sideways.
void TurnByDrag(platform::Transform& t, const platform::Touch& touch, float degrees_per_second,
                float dt);
// What a two-finger frame adds to the pinch amount: the shrinking of the
// fingers' separation since the last frame, in pixels / 10.
float PinchStep(const platform::Touch& a, const platform::Touch& b);
// Multiplies the scale by (1 - gain x amount x dt), with the floors above.
void ScaleByPinch(platform::Transform& t, float gain, float amount, float dt);

}  // namespace sculptora
