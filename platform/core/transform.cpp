/*
 * Computes world-space values on demand by walking up the parent chain; nothing is cached, so a
 * parent's move shows in its children at the next read. The world setters convert into the
 * parent's space and then go through the local setters, which normalise rotations and bump the
 * change counters.
 */
#include "platform/core/transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/game_object.h"

namespace platform {

Transform* Transform::parent() const {
  GameObject* p = owner_->parent();
  return p ? &p->transform() : nullptr;
}

Mat4 Transform::localMatrix() const {
  // Points are scaled first, then turned, then moved: with scale 2, no rotation and position (5,
  // 0, 0), the point (1, 0, 0) becomes (7, 0, 0).
  Mat4 m = glm::translate(Mat4(1.0f), local_position_);
  m *= glm::mat4_cast(local_rotation_);
  return glm::scale(m, local_scale_);
}

Mat4 Transform::localToWorldMatrix() const {
  Transform* p = parent();
  return p ? p->localToWorldMatrix() * localMatrix() : localMatrix();
}

Mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vec3 Transform::position() const {
  Transform* p = parent();
  return p ? p->TransformPoint(local_position_) : local_position_;
}

void Transform::SetPosition(Vec3 world) {
  Transform* p = parent();
  SetLocalPosition(p ? p->InverseTransformPoint(world) : world);
}

Quat Transform::rotation() const {
  Transform* p = parent();
  return p ? glm::normalize(p->rotation() * local_rotation_) : local_rotation_;
}

void Transform::SetRotation(Quat world) {
  Transform* p = parent();
  // Solves parent * local = world for the local part, so the inverse must stand on the left.
  SetLocalRotation(p ? glm::inverse(p->rotation()) * world : world);
}

Vec3 Transform::lossyScale() const {
  Transform* p = parent();
  return p ? p->lossyScale() * local_scale_ : local_scale_;
}

Vec3 Transform::TransformPoint(Vec3 local) const {
  return Vec3(localToWorldMatrix() * Vec4(local, 1.0f));
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  return Vec3(worldToLocalMatrix() * Vec4(world, 1.0f));
}

void Transform::Rotate(Vec3 axis, float degrees, Space space) {
  Quat r = math::AngleAxis(degrees, axis);
  if (space == Space::kSelf) {
    SetLocalRotation(local_rotation_ * r);
  } else {
    SetRotation(r * rotation());
  }
}

void Transform::RotateAround(Vec3 point, Vec3 axis, float degrees) {
  Quat r = math::AngleAxis(degrees, axis);
  SetPosition(point + r * (position() - point));
  SetRotation(r * rotation());
}

void Transform::LookAt(Vec3 world_target, Vec3 world_up) {
  SetRotation(math::LookRotation(world_target - position(), world_up));
}

// Writes the fields directly, so the version goes up once and not three times.
void Transform::CopyLocalFrom(const Transform& other) {
  local_position_ = other.local_position_;
  local_rotation_ = other.local_rotation_;
  local_scale_ = other.local_scale_;
  Touch();
}

}  // namespace platform
