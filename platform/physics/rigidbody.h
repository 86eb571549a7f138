// Rigidbody: puts an object (and the colliders on it and under it) under
// physics. Kinematic bodies follow their transforms and push others;
// dynamic ones fall, collide and write their place back to the transform
// after each fixed step.
#pragma once

#include <optional>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/physics/colliders.h"

namespace platform {

// Bit sets of frozen axes (world axes).
namespace RigidbodyConstraints {
constexpr int kNone = 0;
constexpr int kFreezePositionX = 2;
constexpr int kFreezePositionY = 4;
constexpr int kFreezePositionZ = 8;
constexpr int kFreezeRotationX = 16;
constexpr int kFreezeRotationY = 32;
constexpr int kFreezeRotationZ = 64;
constexpr int kFreezePosition = 14;
constexpr int kFreezeRotation = 112;
constexpr int kFreezeAll = 126;
}  // namespace RigidbodyConstraints

enum class CollisionDetectionMode { kDiscrete, kContinuous, kContinuousDynamic, kContinuousSpeculative };
enum class ForceMode { kForce, kAcceleration, kImpulse, kVelocityChange };

class Rigidbody : public ComponentBase<Rigidbody> {
 public:
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void set_mass(float mass);
  bool isKinematic() const { return kinematic_; }
  void set_isKinematic(bool kinematic);
  bool useGravity() const { return use_gravity_; }
  void set_useGravity(bool use);
  int constraints() const { return constraints_; }
  void set_constraints(int constraints);
  CollisionDetectionMode collisionDetectionMode() const { return ccd_; }
  void set_collisionDetectionMode(CollisionDetectionMode mode);
  float drag() const { return drag_; }
  void set_drag(float drag);
  float angularDrag() const { return angular_drag_; }
  void set_angularDrag(float drag);

  Vec3 velocity() const;
  void set_velocity(Vec3 v);
  Vec3 angularVelocity() const;  // radians per second, world axes
  void set_angularVelocity(Vec3 w);
  // The body's place as physics holds it.
  Vec3 position() const;
  Quat rotation() const;

  void AddForce(Vec3 force, ForceMode mode = ForceMode::kForce);
  void AddForceAtPosition(Vec3 force, Vec3 world_point, ForceMode mode = ForceMode::kForce);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::kForce);
  // Moves the body to `position` in the next fixed step; the solver then
  // pushes it out of whatever it would overlap. A kinematic body moves
  // there pushing what is in its way.
  void MovePosition(Vec3 position);
  void MoveRotation(Quat rotation);
  bool IsSleeping() const;
  void WakeUp();

  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;

 private:
  friend class PhysicsWorld;
  void Changed();

  PhysicsLink link_;
  float mass_ = 1;
  bool kinematic_ = false;
  bool use_gravity_ = true;
  int constraints_ = RigidbodyConstraints::kNone;
  CollisionDetectionMode ccd_ = CollisionDetectionMode::kDiscrete;
  float drag_ = 0;
  float angular_drag_ = 0.05f;
  // Held until the body exists, or until the next step.
  Vec3 velocity_{0, 0, 0};
  Vec3 angular_velocity_{0, 0, 0};
  std::optional<Vec3> move_position_;
  std::optional<Quat> move_rotation_;
};

}  // namespace platform
