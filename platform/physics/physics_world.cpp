/*
 * Mirrors the scene's colliders and bodies in a Bullet world, steps it and answers ray casts.
 * Colliders that are added or reshaped only set a mark; SyncTransforms then builds shapes, joins
 * each collider to the nearest body above it and copies poses in, which is why Step and CastRay
 * run it first. Step applies requested moves, runs Bullet once and writes new poses back to the
 * transforms. Poses kept in the entries tell the world's own writes from moves made outside.
 * Entries own the Bullet objects, so removal detaches before it frees.
 */
#include "platform/physics/physics_world.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <algorithm>
#include <cmath>

#include "platform/core/engine_core.h"
#include "platform/core/game_object.h"
#include "platform/physics/bullet_world.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/resource/mesh.h"

namespace platform {

using bullet::BodyEntry;
using bullet::ColliderEntry;
using bullet::FromBt;
using bullet::Pose;
using bullet::ToBt;

namespace {

// Bullet multiplies the friction of two touching objects, so a contact between two of these gets
// 0.36.
constexpr float kFriction = 0.6f;

Pose WorldPose(const Transform& t) { return {t.position(), t.rotation(), t.lossyScale()}; }

bool SameScale(Vec3 a, Vec3 b) { return glm::all(glm::lessThan(glm::abs(a - b), Vec3(1e-6f))); }

// Equal up to the rounding of writing a pose and reading it back.
bool SamePose(const Pose& a, const Pose& b) {
  // Callers compare with the pose last recorded, so slow drift adds up until it counts. A
  // quaternion and its negative are the same turn, hence the absolute dot product; turns under
  // about 0.16 degrees pass as equal.
  return glm::all(glm::lessThan(glm::abs(a.position - b.position), Vec3(1e-5f))) &&
         std::abs(glm::dot(a.rotation, b.rotation)) > 1 - 1e-6f && SameScale(a.scale, b.scale);
}

btTransform Placement(Vec3 position, const Quat& rotation) {
  return btTransform(bullet::ToBt(rotation), bullet::ToBt(position));
}

// Bodies that slide over a mesh must not catch on the seams between its
// triangles: contacts are corrected with the mesh's edge information.
bool AdjustInternalEdges(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                         const btCollisionObjectWrapper* b, int part_b, int index_b) {
  // Bullet's helper wants the triangle side first, which is b here. Bullet calls this only for
  // contacts with an object flagged for custom material callbacks; SyncTransforms flags the
  // concave static colliders.
  btAdjustInternalEdgeContacts(cp, b, a, part_b, index_b);
  return true;
}

// The nearest body up from `object` (itself included) that is registered.
BodyEntry* BodyAbove(const PhysicsWorld::Impl& impl, GameObject* object) {
  // A body without an entry is passed over, so the collider can join one further up, or become
  // static when there is none.
  for (GameObject* o = object; o; o = o->parent())
    for (Rigidbody* r : o->GetComponents<Rigidbody>())
      if (BodyEntry* e = impl.Find(r)) return e;
  return nullptr;
}

// Builds a collider's shape at the world scale `scale`; false when it has none.
bool BuildShape(Collider& collider, Vec3 scale, bullet::ShapeHolder& out, Logger& log) {
  // Sizes use the absolute scale and centres the signed one, so a mirrored object mirrors its
  // offset: a box of size 2 centred at x 1 under scale -3 gets a half extent of 3 and an offset of
  // -3.
  const Vec3 s = glm::abs(scale);
  // This frees the old shape, so Bullet must already have let go of it; SyncTransforms detaches
  // the collider before calling here.
  out = {};
  out.scale = scale;
  out.version = collider.shapeVersion();
  switch (collider.shape()) {
    case ColliderShape::kBox: {
      auto& box = static_cast<BoxCollider&>(collider);
      Vec3 half = glm::max(glm::abs(box.size()) * s * 0.5f, Vec3(1e-4f));
      out.shape = std::make_unique<btBoxShape>(ToBt(half));
      out.offset = box.center() * scale;
      return true;
    }
    case ColliderShape::kSphere: {
      auto& sphere = static_cast<SphereCollider&>(collider);
      float r = std::max(std::abs(sphere.radius()) * std::max({s.x, s.y, s.z}), 1e-4f);
      out.shape = std::make_unique<btSphereShape>(r);
      out.offset = sphere.center() * scale;
      return true;
    }
    case ColliderShape::kCapsule: {
      float radius = 0.5f, height = 2;
      int axis = 1;
      Vec3 center{0, 0, 0};
      if (auto* capsule = dynamic_cast<CapsuleCollider*>(&collider)) {
        radius = capsule->radius(), height = capsule->height(), axis = capsule->direction();
        center = capsule->center();
      } else if (auto* controller = dynamic_cast<CharacterController*>(&collider)) {
        radius = controller->radius(), height = controller->height(), center = controller->center();
      }
      // The ends are half spheres as wide as the widest of the other axes.
      float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
      float r = std::max(std::abs(radius) * across, 1e-4f);
      // Bullet's capsule height leaves out the two half spheres. Radius 0.5 and height 2 along Y
      // under scale (1, 3, 2) give r = 1 and a cylinder of 6 - 2 = 4. A height below the diameter
      // leaves a plain ball.
      float cylinder = std::max(std::abs(height) * s[axis] - 2 * r, 0.0f);
      if (axis == 0) out.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
      else if (axis == 2) out.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
      else out.shape = std::make_unique<btCapsuleShape>(r, cylinder);
      out.offset = center * scale;
      return true;
    }
    case ColliderShape::kMesh: {
      auto& mc = static_cast<MeshCollider&>(collider);
      const Mesh* mesh = mc.sharedMesh().get();
      if (!mesh || mesh->positions.empty()) return false;
      out.mesh = mesh;
      out.mesh_version = mesh->version();
      if (mc.convex()) {
        auto hull = std::make_unique<btConvexHullShape>();
        // The scale goes into the points, so the offset stays zero. The bounds are worked out
        // once, after the last point.
        for (Vec3 p : mesh->positions) hull->addPoint(ToBt(p * scale), false);
        hull->recalcLocalAabb();
        hull->optimizeConvexHull();
        out.shape = std::move(hull);
        return true;
      }
      auto triangles = std::make_unique<btTriangleMesh>(true, false);
      const auto n = static_cast<uint32_t>(mesh->positions.size());
      size_t skipped = 0;
      for (const auto& indices : mesh->submeshes)
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
          uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
          if (a >= n || b >= n || c >= n) {
            ++skipped;
            continue;
          }
          triangles->addTriangle(ToBt(mesh->positions[a] * scale), ToBt(mesh->positions[b] * scale),
                                 ToBt(mesh->positions[c] * scale), false);
        }
      if (skipped)
        log.Warning("Mesh collider on \"" + collider.gameObject().name() + "\": " + std::to_string(skipped) +
                    " triangles with indices past the vertices were left out");
      if (triangles->getNumTriangles() == 0) return false;
      // Bullet's mesh shape points at the triangles and the edge map without copying them, so the
      // holder must keep both as long as the shape.
      auto shape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true);
      out.edges = std::make_unique<btTriangleInfoMap>();
      btGenerateInternalEdgeInfo(shape.get(), out.edges.get());
      out.triangles = std::move(triangles);
      out.shape = std::move(shape);
      out.concave = true;
      return true;
    }
  }
  return false;
}

bool ShapeIsStale(const ColliderEntry& e, Vec3 scale) {
  const Collider& c = *e.collider;
  // The version covers the setters, and the scale is baked into the shape, so a new scale needs a
  // new shape. For a mesh, its pointer and own version are compared too, since its contents can
  // change without a collider setter being called.
  if (e.shape.version != c.shapeVersion() || !SameScale(e.shape.scale, scale)) return true;
  if (c.shape() == ColliderShape::kMesh) {
    const Mesh* mesh = static_cast<const MeshCollider&>(c).sharedMesh().get();
    return mesh != e.shape.mesh || (mesh && mesh->version() != e.shape.mesh_version);
  }
  return false;
}

// A static collider's Bullet transform: its object's, moved to the shape's centre.
btTransform StaticTransform(const ColliderEntry& e) {
  return Placement(e.pose.position + e.pose.rotation * e.shape.offset, e.pose.rotation);
}

// A collider's place in its body's frame (rigid part only: scale is in the shape).
btTransform ChildTransform(const Pose& body, const Pose& collider, Vec3 offset) {
  Quat inv = glm::inverse(body.rotation);
  // The inverse rotation brings the world offset into the body's frame: with an unturned body at
  // (1, 0, 0), an unturned collider at (3, 0, 0) and an offset of (0, 1, 0), the child sits at (2,
  // 1, 0).
  Vec3 p = inv * (collider.position + collider.rotation * offset - body.position);
  return Placement(p, inv * collider.rotation);
}

}  // namespace

// ---- the Bullet world ------------------------------------------------------------------

PhysicsWorld::Impl::Impl() { gContactAddedCallback = AdjustInternalEdges; }

PhysicsWorld::Impl::~Impl() {
  // Bodies and objects leave the world before it goes, or its destructor
  // reaches freed memory.
  for (auto& b : bodies)
    if (b->rb) world.removeRigidBody(b->rb.get());
  for (auto& c : colliders)
    if (c->object) world.removeCollisionObject(c->object.get());
}

const btCollisionObject* PhysicsWorld::Impl::ObjectOf(const Collider* collider) const {
  // Null for a collider that is not registered, or that has neither a body nor an object of its
  // own. A sweep given null as its mover leaves no object out.
  const ColliderEntry* e = Find(collider);
  if (!e) return nullptr;
  if (e->object) return e->object.get();
  return e->body ? e->body->rb.get() : nullptr;
}

PhysicsWorld::PhysicsWorld(EngineCore& core) : core_(core), impl_(std::make_unique<Impl>()) {
  impl_->world.setGravity(ToBt(gravity_));
}

PhysicsWorld::~PhysicsWorld() {
  // Components may outlive the world; with a null link their own clean-up does not call into a
  // freed one.
  for (auto& c : impl_->colliders) c->collider->link_.world = nullptr;
  for (auto& b : impl_->bodies) b->body->link_.world = nullptr;
}

void PhysicsWorld::set_gravity(Vec3 g) {
  gravity_ = g;
  impl_->world.setGravity(ToBt(g));
  // Bullet's world passes new gravity on to bodies that are awake only, so each body is set here
  // and then woken, or a sleeping one would hang on under the old value.
  for (auto& b : impl_->bodies) {
    if (!b->rb) continue;
    b->rb->setGravity(b->body->useGravity() ? ToBt(g) : btVector3(0, 0, 0));
    b->rb->activate();
  }
}

int PhysicsWorld::colliderCount() const { return static_cast<int>(impl_->colliders.size()); }
int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }

// ---- registration ------------------------------------------------------------------------

void PhysicsWorld::Add(Collider* collider) {
  if (impl_->Find(collider)) return;
  // Entries live on the heap because the index, the body lists and Bullet's user pointers hold
  // their addresses, which must not change as the vector grows.
  auto entry = std::make_unique<ColliderEntry>();
  entry->collider = collider;
  impl_->collider_index[collider] = entry.get();
  impl_->colliders.push_back(std::move(entry));
  collider->link_.world = this;
  impl_->structure_dirty = true;
}

namespace {

void DetachFromBody(btCompoundShape& compound, BodyEntry& body, ColliderEntry& e) {
  // The body may stand for this one shape; it must not keep pointing at it.
  if (body.rb->getCollisionShape() == e.shape.shape.get()) body.rb->setCollisionShape(&compound);
  if (e.shape.shape) compound.removeChildShape(e.shape.shape.get());
  std::erase(body.colliders, &e);
  // Bullet fills the gap of a removed child with its last one, so the compound's order may no
  // longer match the collider list. The mark makes RebuildCompound restore it before an index is
  // used again.
  body.compound_dirty = true;
}

}  // namespace

void PhysicsWorld::Remove(Collider* collider) {
  ColliderEntry* e = impl_->Find(collider);
  if (!e) return;
  if (e->object) impl_->world.removeCollisionObject(e->object.get());
  // The compound holds the shape by pointer: it lets go before the shape goes.
  if (e->body) DetachFromBody(*e->body->compound, *e->body, *e);
  impl_->collider_index.erase(collider);
  std::erase_if(impl_->colliders, [e](const auto& p) { return p.get() == e; });
  collider->link_.world = nullptr;
  impl_->structure_dirty = true;
}

void PhysicsWorld::ShapeChanged(Collider* collider) {
  if (impl_->Find(collider)) impl_->structure_dirty = true;
}

namespace {

// Copies a body's settings into Bullet. A change of kind (kinematic or not)
// takes the body out of the world and back, so that it is filtered anew.
void ApplySettings(btDiscreteDynamicsWorld& world, BodyEntry& b, Vec3 gravity) {
  Rigidbody& r = *b.body;
  btRigidBody& rb = *b.rb;
  world.removeRigidBody(&rb);
  const bool kinematic = r.isKinematic();
  // Zero mass means immovable to Bullet, which suits a kinematic body only; others get at least
  // 1e-4.
  const float mass = kinematic ? 0.0f : std::max(r.mass(), 1e-4f);
  btVector3 inertia(0, 0, 0);
  btCollisionShape* shape = rb.getCollisionShape();
  const bool has_shape = shape != b.compound.get() || b.compound->getNumChildShapes() > 0;
  if (!kinematic) {
    if (has_shape) {
      shape->calculateLocalInertia(mass, inertia);
    } else {
      // A solid ball's inertia is 0.4 * mass * radius squared: mass 2 gives 0.2 about each axis.
      // With zero inertia Bullet would not let torque turn a body that has no colliders.
      inertia = btVector3(1, 1, 1) * (mass * 0.4f * 0.25f);  // a ball of radius 0.5
    }
  }
  rb.setMassProps(mass, inertia);
  // The kind must be settled before addRigidBody, which picks the collision filter from these
  // flags: static and kinematic bodies go into the static group.
  int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  rb.setCollisionFlags(kinematic ? flags | btCollisionObject::CF_KINEMATIC_OBJECT : flags);
  // Forced, as the plain setter cannot leave DISABLE_DEACTIVATION when a body turns dynamic again.
  // A kinematic body must stay awake for Bullet to keep reading its motion state.
  rb.forceActivationState(kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  rb.setDeactivationTime(0);
  int body_flags = rb.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
  rb.setFlags(r.useGravity() ? body_flags & ~BT_DISABLE_WORLD_GRAVITY : body_flags | BT_DISABLE_WORLD_GRAVITY);
  world.addRigidBody(&rb);
  // Adding sets the world's gravity; a body without it has none.
  rb.setGravity(r.useGravity() ? ToBt(gravity) : btVector3(0, 0, 0));
  const int c = r.constraints();
  using namespace RigidbodyConstraints;
  rb.setLinearFactor(btVector3(c & kFreezePositionX ? 0 : 1, c & kFreezePositionY ? 0 : 1, c & kFreezePositionZ ? 0 : 1));
  btVector3 angular(c & kFreezeRotationX ? 0 : 1, c & kFreezeRotationY ? 0 : 1, c & kFreezeRotationZ ? 0 : 1);
  rb.setAngularFactor(angular);
  // The factor does not touch spin the body already has, so spin about a newly frozen axis is
  // cleared here.
  rb.setAngularVelocity(rb.getAngularVelocity() * angular);
  rb.setDamping(std::clamp(r.drag(), 0.0f, 1.0f), std::clamp(r.angularDrag(), 0.0f, 1.0f));
  rb.setFriction(kFriction);
  if (r.collisionDetectionMode() != CollisionDetectionMode::kDiscrete && has_shape) {
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 size = hi - lo;
    float smallest = std::max(std::min({size.x(), size.y(), size.z()}), 1e-3f);
    // A smallest side of 0.2 gives a threshold of 0.05 and a swept ball of radius 0.08. Steps
    // shorter than the threshold are not swept, and the ball fits inside the box.
    // ClampThroughMotion reads the same threshold.
    rb.setCcdMotionThreshold(smallest * 0.25f);
    rb.setCcdSweptSphereRadius(smallest * 0.4f);
  } else {
    rb.setCcdMotionThreshold(0);
  }
  if (kinematic) {
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
  }
  rb.activate(true);
}

}  // namespace

void PhysicsWorld::Add(Rigidbody* body) {
  if (impl_->Find(body)) return;
  auto e = std::make_unique<BodyEntry>();
  e->body = body;
  e->written = WorldPose(body->transform());
  e->compound = std::make_unique<btCompoundShape>();
  e->motion = std::make_unique<btDefaultMotionState>(Placement(e->written.position, e->written.rotation));
  btRigidBody::btRigidBodyConstructionInfo info(1, e->motion.get(), e->compound.get());
  e->rb = std::make_unique<btRigidBody>(info);
  e->rb->setUserIndex(bullet::kBody);
  e->rb->setUserPointer(e.get());
  // ApplySettings begins by taking the body out of the world, so it goes in first; the mass of 1
  // above lasts only until then.
  impl_->world.addRigidBody(e->rb.get());
  ApplySettings(impl_->world, *e, gravity_);
  // Gives back the velocities the component holds, such as those Remove saved, so a body
  // registered again carries on moving.
  e->rb->setLinearVelocity(ToBt(body->velocity_));
  e->rb->setAngularVelocity(ToBt(body->angular_velocity_) * e->rb->getAngularFactor());
  impl_->body_index[body] = e.get();
  impl_->bodies.push_back(std::move(e));
  body->link_.world = this;
  impl_->structure_dirty = true;  // colliders on and under it join it
}

void PhysicsWorld::Remove(Rigidbody* body) {
  BodyEntry* e = impl_->Find(body);
  if (!e) return;
  body->velocity_ = FromBt(e->rb->getLinearVelocity());
  body->angular_velocity_ = FromBt(e->rb->getAngularVelocity());
  impl_->world.removeRigidBody(e->rb.get());
  // The next sync may find no body above and so see no change from null. The impossible version is
  // what forces the rebuild that gives the collider an object of its own.
  for (ColliderEntry* c : e->colliders) {
    c->body = nullptr;
    c->shape.version = ~uint64_t{0};  // rebuilt as a static collider
  }
  impl_->body_index.erase(body);
  std::erase_if(impl_->bodies, [e](const auto& p) { return p.get() == e; });
  body->link_.world = nullptr;
  impl_->structure_dirty = true;
}

void PhysicsWorld::BodyChanged(Rigidbody* body) {
  if (BodyEntry* e = impl_->Find(body)) ApplySettings(impl_->world, *e, gravity_);
}

// ---- catching up with the scene -----------------------------------------------------------

namespace {

void RebuildCompound(btDiscreteDynamicsWorld& world, BodyEntry& b, Vec3 gravity) {
  while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
  // The collider list holds only colliders with a shape, so child i of the compound is collider i.
  // ChildHit and the child updates in SyncTransforms depend on that match.
  for (ColliderEntry* c : b.colliders)
    if (c->shape.shape) b.compound->addChildShape(c->child, c->shape.shape.get());
  b.compound->recalculateLocalAabb();
  b.compound_dirty = false;
  // Bullet's own continuous detection works on convex bodies only: a body
  // of one convex collider at its origin is given that shape itself.
  btCollisionShape* shape = b.compound.get();
  if (b.compound->getNumChildShapes() == 1) {
    btCollisionShape* only = b.compound->getChildShape(0);
    const btTransform& at = b.compound->getChildTransform(0);
    if (only->isConvex() && at.getOrigin().length2() < 1e-12f &&
        std::abs(at.getRotation().getW()) > 1 - 1e-6f)
      shape = only;
  }
  b.rb->setCollisionShape(shape);
  ApplySettings(world, b, gravity);  // mass properties follow the shape
}

}  // namespace

void PhysicsWorld::SyncTransforms() {
  Impl& impl = *impl_;
  // A new parent can put a collider under another body, so a hierarchy change sends every collider
  // through BodyAbove again.
  if (Transform::hierarchyCount() != impl.synced_hierarchy) {
    impl.synced_hierarchy = Transform::hierarchyCount();
    impl.structure_dirty = true;
  }
  const bool moved = Transform::changeCount() != impl.synced_changes;
  if (!moved && !impl.structure_dirty) return;
  const bool structure = impl.structure_dirty;
  impl.structure_dirty = false;

  // Bodies come before colliders, because child transforms are worked out from the body's written
  // pose, which must be current by then.
  for (auto& b : impl.bodies) {
    Pose pose = WorldPose(b->body->transform());
    if (!SamePose(pose, b->written)) {
      // Code or a tween put the object elsewhere: the body follows.
      btTransform t = Placement(pose.position, pose.rotation);
      // All copies of the place move together, or Bullet would work on from the old one.
      // Refreshing the bounding box lets a ray cast made before the next step find the body.
      b->rb->setWorldTransform(t);
      b->rb->setInterpolationWorldTransform(t);
      b->motion->setWorldTransform(t);
      if (!b->body->isKinematic()) b->rb->activate(true);
      impl.world.updateSingleAabb(b->rb.get());
      b->written = pose;
    }
  }

  for (auto& owned : impl.colliders) {
    ColliderEntry& e = *owned;
    Collider& c = *e.collider;
    BodyEntry* body = structure ? BodyAbove(impl, &c.gameObject()) : e.body;
    Pose pose = WorldPose(c.transform());
    const bool reshaped = ShapeIsStale(e, pose.scale);
    if (body != e.body || reshaped) {
      // Out of wherever it was, then in again with its new shape.
      if (e.object) {
        impl.world.removeCollisionObject(e.object.get());
        e.object.reset();
      }
      if (e.body) DetachFromBody(*e.body->compound, *e.body, e);
      e.body = body;
      if (!BuildShape(c, pose.scale, e.shape, core_.log())) {
        // The collider stays registered but out of Bullet, and is tried again once its shape is
        // stale or its body changes.
        e.shape.shape.reset();
        e.pose = pose;
        continue;
      }
      e.pose = pose;
      if (body) {
        e.child = ChildTransform(body->written, pose, e.shape.offset);
        body->colliders.push_back(&e);
        body->compound_dirty = true;
      } else {
        e.object = std::make_unique<btCollisionObject>();
        e.object->setCollisionShape(e.shape.shape.get());
        e.object->setWorldTransform(StaticTransform(e));
        e.object->setFriction(kFriction);
        e.object->setUserIndex(bullet::kStaticCollider);
        e.object->setUserPointer(&e);
        if (e.shape.concave)
          e.object->setCollisionFlags(e.object->getCollisionFlags() |
                                      btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        // Static objects are not paired with one another, which spares Bullet useless work. Rays
        // and sweeps use the default group, which this mask lets through.
        impl.world.addCollisionObject(e.object.get(), btBroadphaseProxy::StaticFilter,
                                      btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      }
      continue;
    }
    if (!moved || SamePose(pose, e.pose)) continue;
    e.pose = pose;
    if (e.object) {
      e.object->setWorldTransform(StaticTransform(e));
      impl.world.updateSingleAabb(e.object.get());
    } else if (e.body) {
      btTransform child = ChildTransform(e.body->written, pose, e.shape.offset);
      auto& children = e.body->colliders;
      auto at = std::find(children.begin(), children.end(), &e);
      // The index is good only while the compound is not marked dirty. Otherwise the child
      // recorded below is enough, since RebuildCompound takes its places from there.
      if (at != children.end() && !e.body->compound_dirty)
        e.body->compound->updateChildTransform(static_cast<int>(at - children.begin()), child);
      e.child = child;
      // A body that stood for its one collider's shape may need its compound now.
      if (e.body->rb->getCollisionShape() != e.body->compound.get()) e.body->compound_dirty = true;
    }
  }

  // Rebuilding waits until all colliders are done, so a body is rebuilt once however many of its
  // colliders changed.
  for (auto& b : impl.bodies)
    if (b->compound_dirty) {
      RebuildCompound(impl.world, *b, gravity_);
      impl.world.updateSingleAabb(b->rb.get());
    }
  impl.synced_changes = Transform::changeCount();
}

// ---- stepping ------------------------------------------------------------------------------

namespace {

// How far of `delta` a body can travel before its colliders meet something,
// sliding along what they meet. Concave children are not swept.
Vec3 SweptMove(btDiscreteDynamicsWorld& world, const BodyEntry& b, Vec3 delta) {
  constexpr float kGap = 0.005f;  // kept between the body and what stops it
  btTransform at = b.rb->getWorldTransform();
  Vec3 moved{0, 0, 0}, remaining = delta;
  // Each round stops at the nearest contact and keeps the motion along the surface, so a corner
  // takes more than one. Blocked at 0.4 of a 1 unit move, the body goes 0.395 and slides with what
  // the surface leaves of the other 0.605.
  for (int i = 0; i < 4; ++i) {
    const float length = glm::length(remaining);
    if (!(length > 1e-6f)) break;
    btScalar nearest = 1;
    btVector3 normal(0, 0, 0);
    for (const ColliderEntry* c : b.colliders) {
      if (!c->shape.shape || !c->shape.shape->isConvex()) continue;
      btTransform from = at * c->child;
      btTransform to = from;
      to.setOrigin(from.getOrigin() + ToBt(remaining));
      bullet::SweepCallback sweep(b.rb.get(), from.getOrigin(), to.getOrigin());
      world.convexSweepTest(static_cast<const btConvexShape*>(c->shape.shape.get()), from, to, sweep);
      // The colliders move as one, so the first to meet something limits them all.
      if (sweep.hasHit() && sweep.m_closestHitFraction < nearest) {
        nearest = sweep.m_closestHitFraction;
        normal = sweep.m_hitNormalWorld;
      }
    }
    if (nearest >= 1) {
      moved += remaining;
      break;
    }
    const Vec3 direction = remaining / length;
    const float travel = std::max(0.0f, nearest * length - kGap);
    moved += direction * travel;
    at.setOrigin(at.getOrigin() + ToBt(direction * travel));
    remaining -= direction * travel;
    // Without a usable normal the surface is taken to face the motion head on, which cancels the
    // rest of the move.
    Vec3 n = normal.length2() > 0 ? FromBt(normal.normalized()) : -direction;
    remaining -= n * glm::dot(remaining, n);
  }
  return moved;
}

// Continuous detection for bodies of several colliders, which Bullet does
// not sweep: a step that carried one of the colliders through something
// is cut back to where it met it (the next step's contact stops it).
void ClampThroughMotion(btDiscreteDynamicsWorld& world, BodyEntry& b, const btTransform& before) {
  btTransform after = b.rb->getWorldTransform();
  const btVector3 motion = after.getOrigin() - before.getOrigin();
  // The threshold is a quarter of the body's smallest side, set by ApplySettings; a shorter motion
  // cannot carry it past a surface unnoticed, so the sweeps are spared.
  if (motion.length2() <= b.rb->getCcdSquareMotionThreshold()) return;
  btScalar nearest = 1;
  for (const ColliderEntry* c : b.colliders) {
    if (!c->shape.shape || !c->shape.shape->isConvex()) continue;
    btTransform from = before * c->child;
    btTransform to = from;
    to.setOrigin(from.getOrigin() + motion);
    bullet::SweepCallback sweep(b.rb.get(), from.getOrigin(), to.getOrigin());
    world.convexSweepTest(static_cast<const btConvexShape*>(c->shape.shape.get()), from, to, sweep);
    if (sweep.hasHit()) nearest = std::min(nearest, sweep.m_closestHitFraction);
  }
  if (nearest >= 1) return;
  // Stops one hundredth of the motion short of the contact: a hit at 0.5 of a 2 unit motion leaves
  // 0.49 of it, or 0.98 units. The rotation reached in the step is kept.
  after.setOrigin(before.getOrigin() + motion * std::max<btScalar>(0, nearest - 0.01f));
  b.rb->setWorldTransform(after);
  b.rb->setInterpolationWorldTransform(after);
  b.motion->setWorldTransform(after);
  world.updateSingleAabb(b.rb.get());
}

}  // namespace

void PhysicsWorld::Step(float seconds) {
  if (seconds <= 0) return;
  SyncTransforms();
  Impl& impl = *impl_;
  for (auto& b : impl.bodies) {
    Rigidbody& r = *b->body;
    if (!r.move_position_ && !r.move_rotation_) continue;
    btTransform t = b->rb->getWorldTransform();
    if (r.move_rotation_) t.setRotation(ToBt(glm::normalize(*r.move_rotation_)));
    // A kinematic body travels there during the step, pushing what is in
    // its way; a dynamic one goes as far as its colliders can before they
    // meet something, and slides along it.
    if (r.move_position_) {
      Vec3 from = FromBt(t.getOrigin());
      Vec3 delta = *r.move_position_ - from;
      t.setOrigin(ToBt(from + (r.isKinematic() ? delta : SweptMove(impl.world, *b, delta))));
    }
    // For a kinematic body this is the whole request: Bullet reads the motion state during the
    // step and derives from it the velocity that pushes others. It does not read a dynamic body's
    // motion state there, so that body's transform is set directly below.
    b->motion->setWorldTransform(t);
    if (!r.isKinematic()) {
      b->rb->setWorldTransform(t);
      b->rb->setInterpolationWorldTransform(t);
      b->rb->activate(true);
    }
  }
  // Remembers where these bodies start, after the requested moves and before the step. Bodies that
  // stand on a single convex shape are left out, because Bullet sweeps those itself.
  std::vector<std::pair<BodyEntry*, btTransform>> swept;
  for (auto& b : impl.bodies)
    if (b->body->collisionDetectionMode() != CollisionDetectionMode::kDiscrete && !b->body->isKinematic() &&
        b->rb->getCollisionShape() == b->compound.get() && b->rb->isActive())
      swept.emplace_back(b.get(), b->rb->getWorldTransform());
  // With zero substeps Bullet takes one step of exactly the given length and carries no remainder
  // over to the next call.
  impl.world.stepSimulation(seconds, 0, seconds);
  for (auto& [b, before] : swept) ClampThroughMotion(impl.world, *b, before);
  for (auto& b : impl.bodies) {
    Rigidbody& r = *b->body;
    // Read before the requests are cleared, as it decides whether a kinematic body has a new pose
    // to write.
    const bool moved_kinematic = r.isKinematic() && (r.move_position_ || r.move_rotation_);
    r.move_position_.reset();
    r.move_rotation_.reset();
    // Resting bodies are skipped, so their transforms are not touched and do not count as changed.
    if (r.isKinematic() ? !moved_kinematic : !b->rb->isActive()) continue;
    btTransform t;
    b->motion->getWorldTransform(t);
    // The motion state holds a kinematic body's target, but for a dynamic body it may hold an
    // interpolated pose, so that one is read from the body.
    if (!r.isKinematic()) t = b->rb->getWorldTransform();
    Transform& transform = r.transform();
    transform.SetPosition(FromBt(t.getOrigin()));
    transform.SetRotation(bullet::FromBt(t.getRotation()));
    // Recorded as the transform gives it back, rounding included, so the next sync does not take
    // this write for a move from outside.
    b->written = WorldPose(transform);
  }
  // Only bodies moved since the sync, and their poses are recorded.
  impl.synced_changes = Transform::changeCount();
}

// ---- ray casts -------------------------------------------------------------------------------

namespace {

struct RawHit {
  const btCollisionObject* object = nullptr;
  int child = -1;  // compound child, when known
  btScalar fraction = 1;
  btVector3 normal;
};

// Collects the nearest hit, or all of them.
struct RayCollector : btCollisionWorld::RayResultCallback {
  explicit RayCollector(bool all) : all(all) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    RawHit h;
    h.object = r.m_collisionObject;
    h.fraction = r.m_hitFraction;
    h.normal = normal_in_world ? r.m_hitNormalLocal
                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // For a compound Bullet reports part -1 with the child's index in the triangle field. A hit on
    // a mesh child brings its own part and triangle instead, so the child stays -1 and ChildHit
    // has to find it.
    if (r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1) h.child = r.m_localShapeInfo->m_triangleIndex;
    m_collisionObject = r.m_collisionObject;
    // Returning the unchanged fraction of 1 keeps the ray at full length, so farther hits are
    // still reported. In nearest mode the ray is cut at each hit, and only something closer can
    // replace it.
    if (all) {
      hits.push_back(h);
      return m_closestHitFraction;
    }
    hits.assign(1, h);
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }
  bool all;
  std::vector<RawHit> hits;
};

// Which collider of a compound the ray met: the child nearest along it.
ColliderEntry* ChildHit(const BodyEntry& body, const RawHit& hit, const btVector3& from, const btVector3& to) {
  const auto& children = body.colliders;
  if (children.empty()) return nullptr;
  // A known child index maps straight to the collider, as both lists share one order. Otherwise
  // the ray is cast again at each child's shape, and the smallest fraction wins; 2 lies above any
  // real one.
  if (hit.child >= 0 && hit.child < static_cast<int>(children.size())) return children[hit.child];
  if (children.size() == 1) return children.front();
  ColliderEntry* best = nullptr;
  btScalar best_fraction = 2;
  const btTransform world = hit.object->getWorldTransform();
  btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
  for (ColliderEntry* c : children) {
    if (!c->shape.shape) continue;
    btCollisionWorld::ClosestRayResultCallback one(from, to);
    btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(hit.object), c->shape.shape.get(),
                                    world * c->child, one);
    if (one.hasHit() && one.m_closestHitFraction < best_fraction) {
      best_fraction = one.m_closestHitFraction;
      best = c;
    }
  }
  // If rounding makes every single test miss, the first collider stands in, so a hit on the body
  // is not lost.
  return best ? best : children.front();
}

}  // namespace

std::vector<RaycastHit> PhysicsWorld::CastRay(Vec3 origin, Vec3 direction, float max_distance, bool all) {
  std::vector<RaycastHit> out;
  float length = glm::length(direction);
  // The comparisons are negated so that NaN fails them too. A zero direction or a distance of zero
  // or less gives no hits, while an infinite distance is accepted.
  if (!(length > 1e-12f) || !(max_distance > 0) || !std::isfinite(length)) return out;
  SyncTransforms();
  Vec3 dir = direction / length;
  float reach = max_distance;
  if (!std::isfinite(reach)) {
    // "Unlimited": far enough to leave everything the world holds behind.
    btVector3 lo, hi;
    impl_->broadphase.getBroadphaseAabb(lo, hi);
    // The farthest corner of the world's bounds sets the reach: bounds of -10 to 10 on each axis
    // seen from (20, 0, 0) give (30, 10, 10), a length of about 33.2, plus 1.
    Vec3 far = glm::max(glm::abs(FromBt(lo) - origin), glm::abs(FromBt(hi) - origin));
    reach = glm::length(far) + 1;
    if (!std::isfinite(reach)) reach = 1e6f;
  }
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
  RayCollector collector(all);
  impl_->world.rayTest(from, to, collector);
  // Bullet reports hits in no useful order; sorting puts the nearest first, which is the one
  // Raycast returns.
  std::sort(collector.hits.begin(), collector.hits.end(),
            [](const RawHit& a, const RawHit& b) { return a.fraction < b.fraction; });
  for (const RawHit& h : collector.hits) {
    ColliderEntry* e = nullptr;
    if (h.object->getUserIndex() == bullet::kStaticCollider) {
      e = static_cast<ColliderEntry*>(h.object->getUserPointer());
    } else if (h.object->getUserIndex() == bullet::kBody) {
      e = ChildHit(*static_cast<BodyEntry*>(h.object->getUserPointer()), h, from, to);
    }
    if (!e) continue;
    RaycastHit hit;
    hit.collider = e->collider;
    hit.gameObject = &e->collider->gameObject();
    hit.rigidbody = e->body ? e->body->body : nullptr;
    // The fraction is of the whole ray, so 0.25 of a reach of 8 is a distance of 2.
    hit.distance = h.fraction * reach;
    hit.point = origin + dir * hit.distance;
    btVector3 n = h.normal.length2() > 0 ? h.normal.normalized() : btVector3(0, 0, 0);
    hit.normal = FromBt(n);
    out.push_back(hit);
  }
  return out;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float max_distance) {
  return CastRay(origin, direction, max_distance, true);
}

std::optional<RaycastHit> PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float max_distance) {
  auto hits = CastRay(origin, direction, max_distance, false);
  if (hits.empty()) return std::nullopt;
  return hits.front();
}

}  // namespace platform
