/*
 * Generates a cylinder as one submesh of indexed triangles, first the side and then the two caps.
 * Side and caps share no vertices, because their normals differ at the rim. With around = 4 that
 * makes 16 side and 12 cap vertices, and 48 indices.
 */
#include "scenes/stage_meshes.h"

#include <cmath>

namespace sculptora::scenes {

using platform::Vec2;
using platform::Vec3;

std::shared_ptr<platform::Mesh> CylinderMesh(float radius, float height, int around) {
  auto mesh = std::make_shared<platform::Mesh>();
  mesh->name = "Cylinder";
  mesh->submeshes.emplace_back();
  auto& tris = mesh->submeshes[0];
  // Keeps positions, normals and uvs the same length, and returns the index the triangles refer
  // to.
  auto vertex = [&](Vec3 p, Vec3 n, Vec2 uv) {
    mesh->positions.push_back(p);
    mesh->normals.push_back(n);
    mesh->uvs.push_back(uv);
    return static_cast<uint32_t>(mesh->positions.size() - 1);
  };
  constexpr float kTau = 6.2831853f;
  // Side: a strip of quads facing out.
  for (int k = 0; k < around; ++k) {
    const float a0 = kTau * k / around, a1 = kTau * (k + 1) / around;
    const Vec3 n0(std::cos(a0), 0, std::sin(a0)), n1(std::cos(a1), 0, std::sin(a1));
    // The cast avoids integer division. The last quad ends at u = 1 on its own vertices, so the
    // texture does not run backwards at the seam.
    const float u0 = static_cast<float>(k) / around, u1 = static_cast<float>(k + 1) / around;
    uint32_t b0 = vertex(n0 * radius, n0, {u0, 0}), b1 = vertex(n1 * radius, n1, {u1, 0});
    uint32_t t0 = vertex(n0 * radius + Vec3(0, height, 0), n0, {u0, 1});
    uint32_t t1 = vertex(n1 * radius + Vec3(0, height, 0), n1, {u1, 1});
    tris.insert(tris.end(), {b0, t0, b1, b1, t0, t1});
  }
  // Caps: fans round a centre.
  for (float y : {height, 0.0f}) {
    // The top is told by y > 0, so height must be positive for the caps to face opposite ways.
    const Vec3 n(0, y > 0 ? 1.0f : -1.0f, 0);
    uint32_t centre = vertex({0, y, 0}, n, {0.5f, 0.5f});
    uint32_t first = 0;
    // Runs to around inclusive: the first rim point is repeated to close the fan.
    for (int k = 0; k <= around; ++k) {
      const float a = kTau * k / around;
      uint32_t v = vertex({std::cos(a) * radius, y, std::sin(a) * radius}, n,
                          {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
      if (k > 0) {
        // Seen from below the rim runs the other way, so the bottom swaps two corners to face
        // outwards.
        if (y > 0)
          tris.insert(tris.end(), {centre, v, first});
        else
          tris.insert(tris.end(), {centre, first, v});
      }
      first = v;
    }
  }
  return mesh;
}

}  // namespace sculptora::scenes
