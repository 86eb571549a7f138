/*
 * Turns the camera by mouse, with the tilt summed in a field of its own, and remembers the
 * starting place for ResetView.
 */
#include "avatar/look_camera.h"

#include <algorithm>

#include "avatar/character_movement.h"
#include "platform/engine/engine.h"
#include "platform/physics/rigidbody.h"

namespace sculptora {

void LookCamera::Start() {
  // Adds to the locks the body already has, so physics does not turn the camera against the mouse.
  if (auto* body = gameObject().GetComponent<platform::Rigidbody>())
    body->set_constraints(body->constraints() | platform::RigidbodyConstraints::kFreezeRotation);
  start_position_ = transform().localPosition();
  start_rotation_ = transform().localRotation();
}

void LookCamera::Update() {
  const platform::Input& input = engine().input();
  if (input.GetMouseButton(1)) {
    const float yaw =
        transform().localEulerAngles().y + input.GetAxis("Mouse X") * mouseSensitivityX;
    // Clamping the running sum keeps the sign: a tilt of 88 plus 5 ends at 89.5.
    rotY_ =
        std::clamp(rotY_ + input.GetAxis("Mouse Y") * mouseSensitivityY, -kPitchLimit, kPitchLimit);
    transform().SetLocalEulerAngles({-rotY_, yaw, 0});
  }
  if (KeysFreeForMoving(engine()) && input.GetKey(platform::Key::kU))
    transform().SetLocalPosition(kOverview);
}

void LookCamera::ResetView() {
  // Has to go with the rotation, or the next drag would jump back to the old tilt.
  rotY_ = 0;
  transform().SetLocalPosition(start_position_);
  transform().SetLocalRotation(start_rotation_);
}

}  // namespace sculptora
