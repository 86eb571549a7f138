/*
 * Turns the stick's position into a facing and a physics move of the object's rigid body, and
 * tells the avatar's animator whether it walks. A delayed task makes the body and, where needed, a
 * capsule; until then Update finds no body and moves nothing. Update adds up the frames' moves in
 * queued_, and FixedUpdate marks that sum as taken, so the next walking frame starts a new one.
 */
#include "avatar/player_3d_movement.h"

#include "avatar/avo_character.h"
#include "platform/animation/animator.h"
#include "platform/engine/engine.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/widgets.h"

namespace sculptora {

using platform::Vec3;

void Player3DMovement::Start() { StartTask(DelayActiovation()); }

platform::Task Player3DMovement::DelayActiovation() {
  co_await platform::WaitForSeconds{kActivationDelay};
  joystick = engine().scenes().FindFirst<platform::Joystick>();
  bool has_collider = false;
  // Only colliders that are enabled and active count, so a figure whose colliders are all off gets
  // the capsule too.
  for (platform::Collider* c : gameObject().GetComponentsInChildren<platform::Collider>())
    has_collider |= c->isActiveAndEnabled();
  if (!has_collider) {
    auto* capsule = gameObject().AddComponent<platform::CapsuleCollider>();
    capsule->set_height(1.7f);
    capsule->set_radius(0.28f);
    // Half of the height 1.7, which puts the capsule's lower end at the object's origin.
    capsule->set_center({0, 0.85f, 0});
    own_capsule_ = capsule;
  }
  auto* body = gameObject().AddComponent<platform::Rigidbody>();
  body->set_mass(kMass);
  body->set_collisionDetectionMode(platform::CollisionDetectionMode::kContinuousDynamic);
  body->set_constraints(kWalkingLocks);
  rb = body;
}

void Player3DMovement::OnDestroyed() {
  // Takes away only the capsule made above; the figure's own colliders and the rigid body are left
  // alone here.
  if (platform::Component* capsule = own_capsule_.get()) engine().Destroy(capsule);
}

// Runs just before each physics step, which takes the move queued so far.
void Player3DMovement::FixedUpdate() { stepped_ = true; }

// Only while the avatar is what the holder shows, and only when there is a
// controller to tell.
void Player3DMovement::SetWalk(bool walking) {
  AvoCharacter* holder = AvoCharacter::Instance.get();
  if (!holder || holder->IsCurrentModelAreRaw || !holder->avoAnimationController) return;
  holder->avoAnimationController->SetBool("Walk", walking);
}

// The capsule stands for the avatar: a scanned figure brings its own.
void Player3DMovement::FollowTheShownModel() {
  platform::Component* capsule = own_capsule_.get();
  if (!capsule) return;
  AvoCharacter* holder = AvoCharacter::Instance.get();
  // When the holder is another object, raw is false and the capsule stays on.
  const bool raw = holder && &holder->gameObject() == &gameObject() && holder->IsCurrentModelAreRaw;
  if (capsule->enabled() == raw) capsule->set_enabled(!raw);
}

void Player3DMovement::Update() {
  FollowTheShownModel();
  if (!joystick) {
    joystick = engine().scenes().FindFirst<platform::Joystick>();
    return;
  }
  platform::Rigidbody* body = rb.get();
  if (!body) return;
  moveVector = platform::math::kRight * joystick->Horizontal() +
               platform::math::kForward * joystick->Vertical();
  // This is a squared length, so the limit is a push of 0.00001; below it there is no direction to
  // normalize or to face.
  if (glm::dot(moveVector, moveVector) < 1e-10f) {
    SetWalk(false);
    // 112 is 80 plus 32, which adds the lock about Y to the two used for walking.
    body->set_constraints(kRestingLocks);
    return;
  }
  body->set_constraints(kWalkingLocks);
  transform().SetRotation(platform::math::LookRotation(moveVector, platform::math::kUp));
  moveVector = glm::normalize(moveVector) * moveSpeed * engine().time().deltaTime();
  if (stepped_) {
    queued_ = Vec3(0, 0, 0);
    stepped_ = false;
  }
  queued_ += moveVector;
  // The target is measured from where the object is now, so it needs the whole sum, not just this
  // frame's move. At 4.5 and 0.01 s frames, two frames give 0.045 + 0.045 = 0.09, which is 4.5
  // times the 0.02 s step.
  body->MovePosition(transform().position() + queued_);
  SetWalk(true);
}

}  // namespace sculptora
