// The Bullet objects behind PhysicsWorld, for the physics sources only.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"
#include "platform/physics/physics_world.h"

namespace platform {

class Mesh;

namespace bullet {

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// An object's place in the world.
struct Pose {
  Vec3 position{0, 0, 0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1, 1, 1};
};

// One collider's own shape, at its object's world scale.
struct ShapeHolder {
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleMesh> triangles;
  std::unique_ptr<btTriangleInfoMap> edges;
  Vec3 offset{0, 0, 0};  // the shape's centre in the object's frame, scaled
  Vec3 scale{1, 1, 1};
  uint64_t version = ~uint64_t{0};
  const Mesh* mesh = nullptr;
  uint64_t mesh_version = 0;
  bool concave = false;
};

struct BodyEntry;

struct ColliderEntry {
  Collider* collider = nullptr;
  ShapeHolder shape;
  BodyEntry* body = nullptr;                  // the body it moves with, or none
  std::unique_ptr<btCollisionObject> object;  // when static
  Pose pose;                                  // world pose last copied in
  btTransform child;                          // in the body's frame, when attached
};

struct BodyEntry {
  Rigidbody* body = nullptr;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btDefaultMotionState> motion;
  std::unique_ptr<btRigidBody> rb;
  std::vector<ColliderEntry*> colliders;  // the compound's children, in order
  Pose written;                           // the pose last read from or written to the object
  bool compound_dirty = false;
};

// The nearest surface a sweep from `from` to `to` meets, leaving out the
// mover itself and surfaces the move leaves or glides along rather than
// enters (a walker's own ground, as it walks).
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  SweepCallback(const btCollisionObject* self, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), self(self), direction((to - from).normalized()) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (static_cast<const btCollisionObject*>(proxy->m_clientObject) == self) return false;
    return ClosestConvexResultCallback::needsCollision(proxy);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                  : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(direction) >= -1e-4f) return 1;
    return ClosestConvexResultCallback::addSingleResult(r, normal_in_world);
  }
  const btCollisionObject* self;
  btVector3 direction;
};

// What a collision object's user index says it is.
constexpr int kStaticCollider = 1;
constexpr int kBody = 2;

}  // namespace bullet

struct PhysicsWorld::Impl {
  Impl();
  ~Impl();

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  // In registration order, so that runs are repeatable.
  std::vector<std::unique_ptr<bullet::ColliderEntry>> colliders;
  std::vector<std::unique_ptr<bullet::BodyEntry>> bodies;
  std::unordered_map<const Collider*, bullet::ColliderEntry*> collider_index;
  std::unordered_map<const Rigidbody*, bullet::BodyEntry*> body_index;
  bool structure_dirty = false;
  uint64_t synced_changes = ~uint64_t{0};
  uint64_t synced_hierarchy = ~uint64_t{0};

  bullet::BodyEntry* Find(const Rigidbody* body) const {
    auto it = body_index.find(body);
    return it == body_index.end() ? nullptr : it->second;
  }
  bullet::ColliderEntry* Find(const Collider* collider) const {
    auto it = collider_index.find(collider);
    return it == collider_index.end() ? nullptr : it->second;
  }
  // The Bullet object a collider is part of (its own, or its body's).
  const btCollisionObject* ObjectOf(const Collider* collider) const;
};

}  // namespace platform
