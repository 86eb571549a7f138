// PhysicsWorld: the engine's physics, on Bullet. Stepped once per fixed
// step (after FixedUpdate); colliders, bodies and controllers register
// themselves while they are active and enabled.
//
// Before every step and every query the world catches up with the scene:
// colliders and bodies that code or tweens moved are put where their
// objects now are, and colliders that changed shape, parent or body are
// rebuilt. Nothing is copied while nothing moved.
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/math.h"

namespace platform {

class CharacterController;
class Collider;
class EngineCore;
class GameObject;
class Rigidbody;

struct RaycastHit {
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;  // the collider's object
  Rigidbody* rigidbody = nullptr;    // the body the collider moves with, if any
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 0, 0};
  float distance = 0;
};

class PhysicsWorld {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  explicit PhysicsWorld(EngineCore& core);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  Vec3 gravity() const { return gravity_; }
  void set_gravity(Vec3 g);

  // The nearest collider along the ray from `origin` in `direction` (need
  // not be unit length) within `max_distance`; colliders that contain the
  // origin are not hit.
  std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float max_distance = kInfinity);
  // Every collider along the ray, nearest first.
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float max_distance = kInfinity);
  // Puts every moved collider and body where its object is now.
  void SyncTransforms();
  // One step of `seconds` (the engine calls it at each fixed step).
  void Step(float seconds);

  // Counts, for tests and benchmarks.
  int colliderCount() const;
  int bodyCount() const;

  // Registration, from the components themselves.
  void Add(Collider* collider);
  void Remove(Collider* collider);
  void ShapeChanged(Collider* collider);
  void Add(Rigidbody* body);
  void Remove(Rigidbody* body);
  void BodyChanged(Rigidbody* body);

  // For rigid bodies and character controllers (physics_world.cpp owns the
  // Bullet objects behind them).
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::vector<RaycastHit> CastRay(Vec3 origin, Vec3 direction, float max_distance, bool all);

  EngineCore& core_;
  Vec3 gravity_{0, -9.81f, 0};
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
