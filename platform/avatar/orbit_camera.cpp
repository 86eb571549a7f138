/*
 * Turns touches into changes of yaw, pitch and distance, then places the camera from those fields
 * once per LateUpdate. Other code may set the fields directly; Place clamps them to their limits
 * before use.
 */
#include "platform/avatar/orbit_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/ui/ui_system.h"

namespace platform {

void OrbitCamera::Place() {
  distance = std::clamp(distance, minDistance, maxDistance);
  pitch = std::clamp(pitch, minPitch, maxPitch);
  Vec3 focus = (target ? target->transform().position() : Vec3(0, 0, 0)) + targetOffset;
  // With yaw and pitch 0 the offset is (0, 0, 1), so a distance of 10 puts the camera ten units
  // along +Z from the focus.
  float y = glm::radians(yaw), p = glm::radians(pitch);
  Vec3 offset(std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p));
  transform().SetPosition(focus + offset * distance);
  transform().LookAt(focus);
}

void OrbitCamera::LateUpdate() {
  Input& input = engine().input();
  const auto& touches = input.touches();
  if (touches.size() == 1) {
    const Touch& t = touches.front();
    // Decided once, when the finger goes down, so a drag that began on a control does not turn the
    // camera after sliding off it.
    if (t.phase == TouchPhase::kBegan) ui_press_ = !engine().ui().Raycast(t.position).empty();
    if (t.phase == TouchPhase::kMoved && !ui_press_) {
      yaw -= t.deltaPosition.x * degreesPerPixel;
      pitch -= t.deltaPosition.y * degreesPerPixel;
    }
    last_pinch_ = 0;
  } else if (touches.size() >= 2) {
    float spread = glm::length(touches[0].position - touches[1].position);
    // Fingers going from 100 to 200 pixels apart halve the distance. A last_pinch_ of 0 means no
    // earlier spread, so the first frame of a pinch only records one.
    if (last_pinch_ > 0 && spread > 0) distance *= last_pinch_ / spread;
    last_pinch_ = spread;
  } else {
    last_pinch_ = 0;
  }
  Place();
}

}  // namespace platform
