/*
 * Builds, measures and takes apart rotations with GLM, converting between the callers' degrees and
 * GLM's radians. Directions too short to normalize give the identity rotation. `Decompose` splits
 * a matrix in steps that depend on each other: it removes a mirror, finds the closest rotation,
 * reads the scale along it, and puts the mirror back as a sign.
 */
#include "platform/core/math.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/euler_angles.hpp>

#include <algorithm>
#include <cmath>

namespace platform::math {

namespace {
// `fmod` keeps the sign of its input, so -90 stays -90 and becomes 270 here; 725 becomes 5.
float Wrap360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 360.0f - 1e-4f) d = 0;  // keep -0.00001 from reading as 359.99999
  return d;
}
}  // namespace

Quat Euler(Vec3 degrees) {
  Vec3 r = glm::radians(degrees);
  // The matrix is Y * X * Z, so a column vector meets the Z turn first.
  return glm::normalize(glm::quat_cast(glm::eulerAngleYXZ(r.y, r.x, r.z)));
}

Vec3 EulerAngles(const Quat& q) {
  float y = 0, x = 0, z = 0;
  // X comes out within -90 to 90 before wrapping, so angles may change while the rotation does
  // not: (100, 0, 0) returns as (80, 180, 180).
  glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(q)), y, x, z);
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Quat AngleAxis(float degrees, Vec3 axis) {
  float len = glm::length(axis);
  if (len < 1e-9f) return Quat(1, 0, 0, 0);
  return glm::angleAxis(glm::radians(degrees), axis / len);
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  float len = glm::length(forward);
  if (len < 1e-9f) return Quat(1, 0, 0, 0);
  Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  // Also catches a zero `up`. The 0.9 test picks an axis well away from `f`, so the new cross
  // product cannot vanish.
  if (glm::length(r) < 1e-6f) {
    // Looking straight along `up`: any perpendicular will do.
    r = glm::cross(std::abs(f.x) < 0.9f ? kRight : kForward, f);
  }
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 basis(r, u, f);
  return glm::normalize(glm::quat_cast(basis));
}

float Angle(const Quat& a, const Quat& b) {
  // `q` and `-q` are the same rotation, hence the absolute value; the cap keeps rounding above 1
  // from making `acos` return NaN.
  float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  return glm::degrees(2.0f * std::acos(d));
}

namespace {

bool Finite(const Mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

// An orthonormal right-handed basis along the columns that are not zero,
// for matrices with a zero scale, which have no polar form.
glm::mat3 BasisFromColumns(const glm::mat3& a) {
  Vec3 e[3];
  bool set[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    Vec3 v = a[i];
    // Removes the part along the axes already found; a column with nothing left stays unset and is
    // filled in below.
    for (int j = 0; j < i; ++j)
      if (set[j]) v -= glm::dot(v, e[j]) * e[j];
    if (glm::length(v) > 1e-12f) e[i] = glm::normalize(v), set[i] = true;
  }
  int first = 0;
  while (first < 3 && !set[first]) ++first;
  if (first == 3) return glm::mat3(1.0f);
  // Cyclic order keeps the cross products right-handed: with columns X and Z set and Y zero, Y is
  // filled as Z cross X.
  const int next = (first + 1) % 3, last = (first + 2) % 3;
  if (!set[next] && !set[last]) {
    Vec3 helper = std::abs(e[first].x) < 0.9f ? kRight : kUp;
    e[next] = glm::normalize(glm::cross(helper, e[first]));
    e[last] = glm::cross(e[first], e[next]);
  } else if (!set[next]) {
    e[next] = glm::cross(e[last], e[first]);
  } else if (!set[last]) {
    e[last] = glm::cross(e[first], e[next]);
  }
  glm::mat3 basis(e[0], e[1], e[2]);
  if (glm::determinant(basis) < 0) basis[last] = -basis[last];
  return basis;
}

}  // namespace

bool Decompose(const Mat4& m, Vec3& position, Quat& rotation, Vec3& scale) {
  position = Vec3(0, 0, 0), rotation = Quat(1, 0, 0, 0), scale = Vec3(1, 1, 1);
  if (!Finite(m)) return false;
  position = Vec3(m[3]);
  bool exact = std::abs(m[0][3]) < 1e-6f && std::abs(m[1][3]) < 1e-6f && std::abs(m[2][3]) < 1e-6f &&
               std::abs(m[3][3] - 1) < 1e-6f;
  glm::mat3 a(m);
  const bool mirrored = glm::determinant(a) < 0;
  // A quaternion cannot hold a reflection, so X is flipped here and its sign returned to the scale
  // at the end. Scale (2, -3, 4) thus comes back as (-2, 3, 4) with a half turn about Z.
  if (mirrored) a[0] = -a[0];
  // The closest rotation: the orthogonal factor of the polar decomposition,
  // by averaging with the inverse transpose until it settles.
  glm::mat3 q = a;
  const float size = std::max({glm::length(a[0]), glm::length(a[1]), glm::length(a[2])});
  // The limit grows with the cube of the size, as a determinant does, so a small uniform scale
  // still takes the iteration while a flattened matrix, whose inverse is unusable, does not.
  if (size > 0 && std::abs(glm::determinant(a)) > 1e-9f * size * size * size) {
    for (int i = 0; i < 40; ++i) {
      // Each round pulls the stretch towards 1 and leaves the rotation alone: a uniform scale of 2
      // goes to 1.25, then 1.025.
      glm::mat3 next = 0.5f * (q + glm::transpose(glm::inverse(q)));
      float change = 0;
      for (int c = 0; c < 3; ++c) change = std::max(change, glm::length(next[c] - q[c]));
      q = next;
      if (change < 1e-7f) break;
    }
  } else {
    q = BasisFromColumns(a);
  }
  // As `a` equals `q * stretch`, the diagonal holds the scale and anything off it is shear.
  const glm::mat3 stretch = glm::transpose(q) * a;  // symmetric when there is no shear
  scale = Vec3(stretch[0][0], stretch[1][1], stretch[2][2]);
  const float tolerance = 1e-4f * std::max(size, 1e-12f);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (c != r && std::abs(stretch[c][r]) > tolerance) exact = false;
  if (mirrored) scale.x = -scale.x;
  rotation = glm::normalize(glm::quat_cast(q));
  if (!std::isfinite(rotation.w)) rotation = Quat(1, 0, 0, 0), exact = false;
  return exact;
}

}  // namespace platform::math
