// Transform: position, rotation and scale of a scene object, local to its
// parent, with world-space views computed through the parent chain.
#pragma once

#include <cstdint>

#include "platform/core/math.h"

namespace platform {

class GameObject;

enum class Space { kSelf, kWorld };

class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }
  Transform* parent() const;

  Vec3 localPosition() const { return local_position_; }
  void SetLocalPosition(Vec3 p) { local_position_ = p, Touch(); }
  Quat localRotation() const { return local_rotation_; }
  void SetLocalRotation(Quat q) { local_rotation_ = glm::normalize(q), Touch(); }
  Vec3 localScale() const { return local_scale_; }
  void SetLocalScale(Vec3 s) { local_scale_ = s, Touch(); }
  Vec3 localEulerAngles() const { return math::EulerAngles(local_rotation_); }
  void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(math::Euler(degrees)); }

  Vec3 position() const;
  void SetPosition(Vec3 world);
  Quat rotation() const;
  void SetRotation(Quat world);
  Vec3 eulerAngles() const { return math::EulerAngles(rotation()); }
  void SetEulerAngles(Vec3 degrees) { SetRotation(math::Euler(degrees)); }
  // Product of the scales up the chain (exact without rotated skew).
  Vec3 lossyScale() const;

  Mat4 localMatrix() const;
  Mat4 localToWorldMatrix() const;
  Mat4 worldToLocalMatrix() const;
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }

  Vec3 forward() const { return rotation() * math::kForward; }
  Vec3 right() const { return rotation() * math::kRight; }
  Vec3 up() const { return rotation() * math::kUp; }

  // Rotates by `degrees` about `axis`, taken in local (kSelf) or world axes.
  void Rotate(Vec3 axis, float degrees, Space space = Space::kSelf);
  // Moves and turns about a world point and world axis.
  void RotateAround(Vec3 point, Vec3 axis, float degrees);
  void LookAt(Vec3 world_target, Vec3 world_up = math::kUp);

  // Bumped on every change; lets other layers (physics) resynchronise.
  uint64_t version() const { return version_; }
  // Bumped on every change of any transform, and when an object changes
  // parent: nothing moved while it stands still.
  static uint64_t changeCount() { return change_count_; }
  static void MarkHierarchyChanged() { ++change_count_, ++hierarchy_count_; }
  // Bumped only when an object changes parent or is destroyed.
  static uint64_t hierarchyCount() { return hierarchy_count_; }
  void CopyLocalFrom(const Transform& other);

 private:
  void Touch() { ++version_, ++change_count_; }
  // The app's objects live on the main thread, so plain counters do.
  static inline uint64_t change_count_ = 0;
  static inline uint64_t hierarchy_count_ = 0;

  GameObject* owner_;
  Vec3 local_position_{0, 0, 0};
  Quat local_rotation_{1, 0, 0, 0};
  Vec3 local_scale_{1, 1, 1};
  uint64_t version_ = 0;
};

}  // namespace platform
