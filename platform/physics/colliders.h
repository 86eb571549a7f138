// Colliders: the shapes physics and ray casts see, on scene objects.
//
// A collider on an object with a rigid body, or under one, moves with that
// body; any other collider is static and follows its object's transform
// wherever code or tweens put it (a ray cast in the same frame sees the new
// place). Shapes are in the object's local space, scaled by its world scale.
// Shape parameters are set through setters so the physics copy is rebuilt.
#pragma once

#include <memory>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {

class Mesh;
class PhysicsWorld;

// The link of a component to the physics world it is registered with; a
// copy (a template's) starts unregistered.
struct PhysicsLink {
  PhysicsLink() = default;
  PhysicsLink(const PhysicsLink&) {}
  PhysicsLink& operator=(const PhysicsLink&) { return *this; }
  PhysicsWorld* world = nullptr;
};

enum class ColliderShape { kBox, kSphere, kCapsule, kMesh };

class Collider : public Component {
 public:
  ~Collider() override;
  virtual ColliderShape shape() const = 0;
  // Bumped when a shape parameter changes.
  uint64_t shapeVersion() const { return shape_version_; }

  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;

 protected:
  void ShapeChanged();

 private:
  friend class PhysicsWorld;
  PhysicsLink link_;
  uint64_t shape_version_ = 0;
};

class BoxCollider : public ComponentBase<BoxCollider, Collider> {
 public:
  ColliderShape shape() const override { return ColliderShape::kBox; }
  Vec3 center() const { return center_; }
  void set_center(Vec3 c) { center_ = c, ShapeChanged(); }
  Vec3 size() const { return size_; }
  void set_size(Vec3 s) { size_ = s, ShapeChanged(); }

 private:
  Vec3 center_{0, 0, 0};
  Vec3 size_{1, 1, 1};
};

class SphereCollider : public ComponentBase<SphereCollider, Collider> {
 public:
  ColliderShape shape() const override { return ColliderShape::kSphere; }
  Vec3 center() const { return center_; }
  void set_center(Vec3 c) { center_ = c, ShapeChanged(); }
  float radius() const { return radius_; }
  void set_radius(float r) { radius_ = r, ShapeChanged(); }

 private:
  Vec3 center_{0, 0, 0};
  float radius_ = 0.5f;
};

// A capsule along one local axis (0 X, 1 Y, 2 Z); the height includes the
// two half-sphere ends.
class CapsuleCollider : public ComponentBase<CapsuleCollider, Collider> {
 public:
  ColliderShape shape() const override { return ColliderShape::kCapsule; }
  Vec3 center() const { return center_; }
  void set_center(Vec3 c) { center_ = c, ShapeChanged(); }
  float radius() const { return radius_; }
  void set_radius(float r) { radius_ = r, ShapeChanged(); }
  float height() const { return height_; }
  void set_height(float h) { height_ = h, ShapeChanged(); }
  int direction() const { return direction_; }
  void set_direction(int axis) { direction_ = axis < 0 || axis > 2 ? 1 : axis, ShapeChanged(); }

 private:
  Vec3 center_{0, 0, 0};
  float radius_ = 0.5f;
  float height_ = 2;
  int direction_ = 1;
};

// Triangles of a mesh; `convex` wraps them in their convex hull, which a
// moving (non-kinematic) body needs.
class MeshCollider : public ComponentBase<MeshCollider, Collider> {
 public:
  ColliderShape shape() const override { return ColliderShape::kMesh; }
  const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
  void set_sharedMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh), ShapeChanged(); }
  bool convex() const { return convex_; }
  void set_convex(bool convex) { convex_ = convex, ShapeChanged(); }
  // Takes the mesh of the object's mesh renderer when none was set.
  void OnEnabled() override;

 private:
  std::shared_ptr<Mesh> mesh_;
  bool convex_ = false;
};

}  // namespace platform
