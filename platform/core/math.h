// Vector, quaternion and colour types with the conventions the scenes use:
// Y is up, Z is forward, X is right; Euler angles are degrees applied
// Z first, then X, then Y.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  static constexpr Color Green() { return {0, 1, 0, 1}; }
  static constexpr Color Yellow() { return {1, 0.92f, 0.016f, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

namespace math {

inline const Vec3 kUp{0, 1, 0};
inline const Vec3 kForward{0, 0, 1};
inline const Vec3 kRight{1, 0, 0};

// Rotation from Euler angles in degrees (Z, then X, then Y).
Quat Euler(Vec3 degrees);
// Euler angles in degrees, each in [0, 360).
Vec3 EulerAngles(const Quat& q);
Quat AngleAxis(float degrees, Vec3 axis);
// Rotation whose forward (Z) axis points along `forward` with `up` as up;
// identity for a zero direction.
Quat LookRotation(Vec3 forward, Vec3 up = kUp);
float Angle(const Quat& a, const Quat& b);

// Position, rotation and scale of a transform matrix (a mirror shows as a
// negative X scale). A matrix with shear or a projective row has no exact
// such form: it gets the closest rotation and the scale along it, and the
// result is false. A matrix that is not finite gives the identity (false).
bool Decompose(const Mat4& m, Vec3& position, Quat& rotation, Vec3& scale);

}  // namespace math
}  // namespace platform
