/*
 * Forwards a body's settings, velocities and forces to the Bullet body that the physics world
 * holds for it. The component registers itself when enabled and is removed on disable, destruction
 * or deletion. Settings are stored in the component first, then Changed() tells the world if one
 * is linked. Motion calls look up the Bullet body each time; without one, velocities fall back to
 * stored fields and positions to the scene transform.
 */
#include "platform/physics/rigidbody.h"

#include "platform/core/engine_core.h"
#include "platform/physics/bullet_world.h"
#include "platform/physics/physics_world.h"

namespace platform {

namespace {

// Null both when no world is linked and when the world has no Bullet body for this component, so
// every caller needs a path without one.
btRigidBody* BulletBody(const PhysicsLink& link, const Rigidbody* body) {
  if (!link.world) return nullptr;
  bullet::BodyEntry* e = link.world->impl().Find(body);
  return e ? e->rb.get() : nullptr;
}

}  // namespace

// The world is handed a raw pointer in OnEnabled, so it must let go of it before this object's
// memory is freed.
Rigidbody::~Rigidbody() {
  if (link_.world) link_.world->Remove(this);
}

void Rigidbody::OnEnabled() { core().service<PhysicsWorld>().Add(this); }

void Rigidbody::OnDisabled() {
  if (link_.world) link_.world->Remove(this);
}

void Rigidbody::OnDestroyed() {
  if (link_.world) link_.world->Remove(this);
}

void Rigidbody::Changed() {
  if (link_.world) link_.world->BodyChanged(this);
}

// Zero, negative and NaN masses become 1e-4, which keeps the division by mass_ in AddForce finite.
void Rigidbody::set_mass(float mass) { mass_ = mass > 0 ? mass : 1e-4f, Changed(); }
void Rigidbody::set_isKinematic(bool kinematic) {
  if (kinematic == kinematic_) return;
  kinematic_ = kinematic;
  Changed();
}
void Rigidbody::set_useGravity(bool use) { use_gravity_ = use, Changed(); }
void Rigidbody::set_constraints(int constraints) {
  if (constraints == constraints_) return;
  // Bits outside kFreezeAll are dropped before they are stored.
  constraints_ = constraints & RigidbodyConstraints::kFreezeAll;
  Changed();
}
void Rigidbody::set_collisionDetectionMode(CollisionDetectionMode mode) { ccd_ = mode, Changed(); }
void Rigidbody::set_drag(float drag) { drag_ = drag < 0 ? 0 : drag, Changed(); }
void Rigidbody::set_angularDrag(float drag) { angular_drag_ = drag < 0 ? 0 : drag, Changed(); }

Vec3 Rigidbody::velocity() const {
  if (btRigidBody* rb = BulletBody(link_, this)) return bullet::FromBt(rb->getLinearVelocity());
  return velocity_;
}

void Rigidbody::set_velocity(Vec3 v) {
  velocity_ = v;
  if (btRigidBody* rb = BulletBody(link_, this)) {
    // The factor scales each axis: (3, 4, 0) with factor (1, 0, 1) gives Bullet (3, 0, 0), while
    // velocity_ keeps the full value.
    rb->setLinearVelocity(bullet::ToBt(v) * rb->getLinearFactor());
    // Setting a velocity does not wake a sleeping Bullet body, and a sleeping one would not move.
    rb->activate(true);
  }
}

Vec3 Rigidbody::angularVelocity() const {
  if (btRigidBody* rb = BulletBody(link_, this)) return bullet::FromBt(rb->getAngularVelocity());
  return angular_velocity_;
}

void Rigidbody::set_angularVelocity(Vec3 w) {
  angular_velocity_ = w;
  if (btRigidBody* rb = BulletBody(link_, this)) {
    rb->setAngularVelocity(bullet::ToBt(w) * rb->getAngularFactor());
    rb->activate(true);
  }
}

Vec3 Rigidbody::position() const {
  // Reads Bullet's transform, so a scene object moved by code shows here only after the world has
  // synced.
  if (btRigidBody* rb = BulletBody(link_, this)) return bullet::FromBt(rb->getWorldTransform().getOrigin());
  return transform().position();
}

Quat Rigidbody::rotation() const {
  if (btRigidBody* rb = BulletBody(link_, this)) return bullet::FromBt(rb->getWorldTransform().getRotation());
  return transform().rotation();
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  btRigidBody* rb = BulletBody(link_, this);
  if (!rb) {
    // Before the body exists only instant changes can be kept.
    if (mode == ForceMode::kImpulse) velocity_ += force / mass_;
    // Force and acceleration act over a step, so without a body they are dropped. An impulse of 10
    // on mass 2 adds 5 to the stored velocity.
    if (mode == ForceMode::kVelocityChange) velocity_ += force;
    return;
  }
  if (kinematic_) return;
  btVector3 f = bullet::ToBt(force);
  switch (mode) {
    case ForceMode::kForce: rb->applyCentralForce(f); break;
    // Bullet divides by mass, so multiplying first cancels it: acceleration 3 on mass 2 is applied
    // as force 6.
    case ForceMode::kAcceleration: rb->applyCentralForce(f * mass_); break;
    case ForceMode::kImpulse: rb->applyCentralImpulse(f); break;
    case ForceMode::kVelocityChange: rb->applyCentralImpulse(f * mass_); break;
  }
  rb->activate(true);
}

void Rigidbody::AddForceAtPosition(Vec3 force, Vec3 world_point, ForceMode mode) {
  btRigidBody* rb = BulletBody(link_, this);
  if (!rb || kinematic_) return;
  btVector3 f = bullet::ToBt(force);
  // Bullet takes the point as an offset from the centre of mass in world axes; passing world_point
  // itself would give a torque that grows with distance from the world origin.
  btVector3 arm = bullet::ToBt(world_point) - rb->getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::kForce: rb->applyForce(f, arm); break;
    case ForceMode::kAcceleration: rb->applyForce(f * mass_, arm); break;
    case ForceMode::kImpulse: rb->applyImpulse(f, arm); break;
    case ForceMode::kVelocityChange: rb->applyImpulse(f * mass_, arm); break;
  }
  rb->activate(true);
}

void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
  btRigidBody* rb = BulletBody(link_, this);
  // Unlike AddForce, nothing is kept for later when there is no Bullet body.
  if (!rb || kinematic_) return;
  btVector3 t = bullet::ToBt(torque);
  switch (mode) {
    case ForceMode::kForce: rb->applyTorque(t); break;
    case ForceMode::kAcceleration: rb->applyTorque(t * mass_); break;
    case ForceMode::kImpulse: rb->applyTorqueImpulse(t); break;
    case ForceMode::kVelocityChange: rb->applyTorqueImpulse(t * mass_); break;
  }
  rb->activate(true);
}

// Only records the target: position() is unchanged by this call, and a later call overwrites a
// target still waiting.
void Rigidbody::MovePosition(Vec3 position) { move_position_ = position; }
void Rigidbody::MoveRotation(Quat rotation) { move_rotation_ = rotation; }

bool Rigidbody::IsSleeping() const {
  btRigidBody* rb = BulletBody(link_, this);
  // A kinematic body, or one without a Bullet body, reports false.
  return rb && !kinematic_ && !rb->isActive();
}

void Rigidbody::WakeUp() {
  if (btRigidBody* rb = BulletBody(link_, this)) rb->activate(true);
}

}  // namespace platform
