/*
 * Sweeps an upright capsule through the physics world and slides it along what it meets. Move does
 * the work: it syncs the world, finds the end place in up to five sweeps, then writes the
 * transform and records flags, ground state and velocity. SimpleMove adds falling and turns speeds
 * into one Move.
 */
#include "platform/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine_core.h"
#include "platform/physics/bullet_world.h"
#include "platform/physics/physics_world.h"

namespace platform {


int CharacterController::Move(Vec3 motion) {
  PhysicsWorld& physics = core().service<PhysicsWorld>();
  physics.SyncTransforms();
  auto& impl = physics.impl();
  const btCollisionObject* self = impl.ObjectOf(this);

  Transform& t = transform();
  const Vec3 scale = glm::abs(t.lossyScale());
  const float r = std::max(radius_ * std::max(scale.x, scale.z), 1e-3f);
  const float h = std::max(height_ * scale.y, 2 * r);
  // The capsule stands upright whatever the object's turn, as a walker does.
  btCapsuleShape probe(r, h - 2 * r);
  const Vec3 offset = t.rotation() * (center_ * t.lossyScale());
  const Vec3 start = t.position();
  Vec3 at = start + offset;
  // At the default limit of 45 degrees this is about 0.71; a 30 degree slope has a normal y of
  // 0.87 and counts as ground.
  const float ground = std::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 90.0f)));

  int flags = kCollidedNone;
  Vec3 remaining = motion;
  for (int i = 0; i < 5; ++i) {
    const float length = glm::length(remaining);
    if (!(length > 1e-6f)) break;
    const Vec3 direction = remaining / length;
    const btVector3 from = bullet::ToBt(at), to = bullet::ToBt(at + remaining);
    bullet::SweepCallback sweep(self, from, to);
    impl.world.convexSweepTest(&probe, btTransform(btQuaternion::getIdentity(), from),
                               btTransform(btQuaternion::getIdentity(), to), sweep);
    if (!sweep.hasHit()) {
      at += remaining;
      break;
    }
    // Up to the surface, less the skin, then along it.
    const float travel = std::max(0.0f, sweep.m_closestHitFraction * length - skinWidth);
    at += direction * travel;
    remaining -= direction * travel;
    Vec3 n = glm::normalize(bullet::FromBt(sweep.m_hitNormalWorld));
    if (n.y >= ground) {
      flags |= kCollidedBelow;
    } else if (n.y <= -ground) {
      flags |= kCollidedAbove;
    } else {
      flags |= kCollidedSides;
    }
    // Taking out the part along the normal leaves motion within the surface; a straight fall onto
    // level ground has none left, which ends the loop.
    remaining -= n * glm::dot(remaining, n);
  }
  t.SetPosition(at - offset);
  const float dt = core().time().deltaTime();
  velocity_ = dt > 0 ? (t.position() - start) / dt : Vec3(0, 0, 0);
  flags_ = flags;
  grounded_ = (flags & kCollidedBelow) != 0;
  return flags;
}

bool CharacterController::SimpleMove(Vec3 speed) {
  const float dt = core().time().deltaTime();
  if (grounded_) fall_speed_ = 0;
  // The fall speed carries over between frames while in the air: with gravity -10 and frames of
  // 0.02 s it is -0.2, then -0.4.
  fall_speed_ += core().service<PhysicsWorld>().gravity().y * dt;
  Move({speed.x * dt, fall_speed_ * dt, speed.z * dt});
  if (grounded_) fall_speed_ = 0;
  return grounded_;
}

}  // namespace platform
