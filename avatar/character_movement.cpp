/*
 * Moves a character controller from the keyboard in two parts each frame. The vertical speed kept
 * in moveDirection_ is applied first, then a walking step that depends on whether the controller
 * is on the ground. Without a controller found in Start, Update does nothing.
 */
#include "avatar/character_movement.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/physics/character_controller.h"
#include "platform/ui/ui_system.h"

namespace sculptora {

using platform::Key;

bool KeysFreeForMoving(platform::Engine& engine) { return engine.ui().focusedField() == nullptr; }

void CharacterMovement::Start() {
  controller_ = gameObject().GetComponent<platform::CharacterController>();
}

void CharacterMovement::Update() {
  platform::CharacterController* controller = controller_.get();
  if (!controller) return;
  const float dt = engine().time().deltaTime();
  const platform::Input& input = engine().input();
  const bool keys = KeysFreeForMoving(engine());
  auto held = [&](Key k) { return keys && input.GetKey(k); };

  // Exactly capped: one frame's step may not carry the fall past gravity.
  if (moveDirection_.y > -gravity_)
    moveDirection_.y = std::max(moveDirection_.y - gravity_ * dt, -gravity_);
  // With gravity 15 and a 0.02 s frame, a speed of 7 has become 6.7 here, and -14.9 has become
  // -15, not -15.2.
  controller->Move(moveDirection_ * dt);
  const platform::Vec3 forward = transform().forward();
  const platform::Vec3 left = -transform().right();
  const float boost = held(Key::kLeftShift) ? 2.0f : 1.0f;

  if (controller->isGrounded()) {
    if (keys && input.GetKeyDown(Key::kSpace)) {
      // Only sets the upward speed; the Move of the next frame lifts the character. From 7 under
      // gravity 15 the top comes after about 0.47 s.
      moveDirection_.y = speed_;
      return;
    }
    if (held(Key::kW))
      controller->SimpleMove(forward * speed_ * boost);
    else if (held(Key::kS))
      controller->SimpleMove(forward * -speed_ * boost);
    else if (held(Key::kA))
      controller->SimpleMove(left * speed_ * boost);
    else if (held(Key::kD))
      controller->SimpleMove(left * -speed_ * boost);
    return;
  }
  // Move takes a distance, hence the dt; SimpleMove above is given a speed.
  if (held(Key::kW)) controller->Move(forward * dt * speed_ * boost);
}

}  // namespace sculptora
