// OrbitCamera: a camera that circles a target at a distance, looking at
// it. One finger (or the mouse) dragging on the 3D view, not on a control,
// turns it round the target and up or down; two fingers pinch the
// distance. With no target it looks at the origin.
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace platform {

class OrbitCamera : public ComponentBase<OrbitCamera> {
 public:
  WeakRef<GameObject> target;  // the target's transform is orbited
  Vec3 targetOffset{0, 1, 0};  // the point looked at, above the target
  float distance = 10;
  float minDistance = 0.5f, maxDistance = 100;
  float yaw = 0;     // degrees round the up axis; 0 looks along -Z from +Z
  float pitch = 12;  // degrees above the horizon
  float minPitch = -20, maxPitch = 80;
  float degreesPerPixel = 0.3f;

  // Puts the camera where yaw, pitch and distance say.
  void Place();
  void LateUpdate() override;

 private:
  bool ui_press_ = false;  // the finger went down on a control
  float last_pinch_ = 0;
};

}  // namespace platform
