/*
 * Derives boxes, triangle counts and normals from a mesh's arrays, and copies renderers.
 */
#include "platform/resource/mesh.h"

#include <algorithm>

#include "platform/resource/skinning.h"

namespace platform {

size_t Mesh::triangleCount() const {
  size_t n = 0;
  // Whole triangles only: 7 indices count as 2.
  for (const auto& s : submeshes) n += s.size() / 3;
  return n;
}

Bounds Mesh::bounds() const {
  bool any = false;
  Bounds b;
  for (const auto& s : submeshes)
    for (uint32_t i : s) {
      if (i >= positions.size()) continue;
      const Vec3& p = positions[i];
      if (!any) {
        // Seeds from the first used vertex; growing the zero default would pull the origin into
        // the box.
        b = {p, p};
        any = true;
      }
      b.min = glm::min(b.min, p);
      b.max = glm::max(b.max, p);
    }
  // Also reached when no index is in range.
  return any ? b : positionBounds();
}

Bounds Mesh::positionBounds() const {
  if (positions.empty()) return {};
  Bounds b{positions.front(), positions.front()};
  for (const Vec3& p : positions) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

void Mesh::ComputeNormals() {
  normals.assign(positions.size(), Vec3(0, 0, 0));
  for (const auto& s : submeshes) {
    for (size_t i = 0; i + 2 < s.size(); i += 3) {
      uint32_t a = s[i], b = s[i + 1], c = s[i + 2];
      if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
      // Left unnormalised: its length is twice the triangle's area, so larger faces weigh more in
      // the average.
      Vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
      normals[a] += n;
      normals[b] += n;
      normals[c] += n;
    }
  }
  for (Vec3& n : normals) {
    float len = glm::length(n);
    // A zero sum (unused vertex, or faces cancelling out) gets straight up instead of a division
    // by zero.
    n = len > 0 ? n / len : Vec3(0, 1, 0);
  }
  MarkChanged();
}

Bounds MeshRenderer::localBounds() const {
  if (!mesh) return {};
  if (!skinned()) return mesh->bounds();
  // Poses every vertex on the CPU at each call, and the box then includes vertices that no
  // triangle uses.
  std::vector<Vec3> posed = SkinnedPositions(*this);
  if (posed.empty()) return {};
  Bounds b{posed.front(), posed.front()};
  for (const Vec3& p : posed) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

// The mesh stays shared while each material is cloned, so one material in two slots becomes two.
// The clones still share their texture.
MeshRenderer::MeshRenderer(const MeshRenderer& other)
    : ComponentBase(other),
      mesh(other.mesh),
      joints(other.joints),
      inverseBindMatrices(other.inverseBindMatrices) {
  materials.reserve(other.materials.size());
  for (const auto& m : other.materials)
    materials.push_back(m ? std::make_shared<Material>(*m) : nullptr);
}

}  // namespace platform
