// Player3DMovement: walks the figure holder over the ground with the
// on-screen stick, by physics, and drives the avatar's "Walk". The figure
// holder and the viewer add it at run time; for its first 1.5 s it waits
// (DelayActiovation), then finds the stick and gives its object a dynamic
// rigid body. Any push walks at moveSpeed along world axes (right for the
// stick's horizontal value, forward for its vertical one), the figure
// turned to face that way; at rest every rotation is locked so it does not
// tip or spin.
//
// A figure with no collider of its own (the avatar; a scanned figure has
// its capsules) gets a person-sized capsule with the body, which goes with
// this component; it is off while the holder shows a scanned figure.
//
// The rigid body takes one MovePosition per physics step, and frames and
// physics steps do not line up (0.02 s steps under 60 or 144 frames a
// second): the moves of the frames between two steps add up, so the
// figure walks moveSpeed at any frame rate.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {
class Joystick;
class Rigidbody;
}  // namespace platform

namespace sculptora {

class Player3DMovement : public platform::ComponentBase<Player3DMovement> {
 public:
  float moveSpeed = 4.5f;
  platform::WeakRef<platform::Joystick> joystick;
  platform::WeakRef<platform::Rigidbody> rb;
  platform::Vec3 moveVector{0, 0, 0};

  static constexpr float kActivationDelay = 1.5f;
  static constexpr float kMass = 10;
  static constexpr int kWalkingLocks = 80;  // rotation about X and Z frozen
  static constexpr int kRestingLocks = 112;

  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDestroyed() override;

 private:
  platform::Task DelayActiovation();
  void SetWalk(bool walking);
  void FollowTheShownModel();

  platform::WeakRef<platform::Component> own_capsule_;
  platform::Vec3 queued_{0, 0, 0};  // moves since the last physics step
  bool stepped_ = true;
};

}  // namespace sculptora
