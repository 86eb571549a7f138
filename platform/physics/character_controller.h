// CharacterController: a capsule that walks: moves are swept through the
// world and slide along what they meet instead of passing through it.
// It is also a collider that ray casts and bodies see.
#pragma once

#include "platform/physics/colliders.h"

namespace platform {

enum CollisionFlags { kCollidedNone = 0, kCollidedSides = 1, kCollidedAbove = 2, kCollidedBelow = 4 };

class CharacterController : public ComponentBase<CharacterController, Collider> {
 public:
  ColliderShape shape() const override { return ColliderShape::kCapsule; }
  Vec3 center() const { return center_; }
  void set_center(Vec3 c) { center_ = c, ShapeChanged(); }
  float radius() const { return radius_; }
  void set_radius(float r) { radius_ = r, ShapeChanged(); }
  float height() const { return height_; }
  void set_height(float h) { height_ = h, ShapeChanged(); }
  float slopeLimit = 45;  // degrees: steeper ground is a wall
  float skinWidth = 0.08f;

  // Moves by `motion` (world units), sliding along what it meets; the
  // flags tell what it touched. Standing on ground is reported by a move
  // that ends pushed against it from above.
  int Move(Vec3 motion);
  // Walks at `speed` (units per second; its y is ignored) for this frame,
  // falling under gravity; true when it ends on the ground.
  bool SimpleMove(Vec3 speed);
  bool isGrounded() const { return grounded_; }
  int collisionFlags() const { return flags_; }
  Vec3 velocity() const { return velocity_; }

 private:
  Vec3 center_{0, 0, 0};
  float radius_ = 0.5f;
  float height_ = 2;
  bool grounded_ = false;
  int flags_ = kCollidedNone;
  Vec3 velocity_{0, 0, 0};
  float fall_speed_ = 0;
};

}  // namespace platform
