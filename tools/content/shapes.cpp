/*
 * Builds simple meshes from formulas. Every builder starts from NewMesh, appends positions,
 * normals and uvs in step so that one index addresses all three, and puts its triangles in the
 * single submesh. Cyclorama is the exception for normals: it has them computed from the finished
 * mesh. Round shapes repeat their first column of vertices at the end, because the seam needs both
 * u = 0 and u = 1 at the same place.
 */
#include "shapes.h"

#include <cmath>

namespace content {

using platform::Mesh;
using platform::Vec2;
using platform::Vec3;

namespace {
constexpr float kPi = 3.14159265f;

// The empty submesh added here is what lets the builders write to submeshes[0] straight away.
std::shared_ptr<Mesh> NewMesh(const char* name) {
  auto m = std::make_shared<Mesh>();
  m->name = name;
  m->submeshes.emplace_back();
  return m;
}

// Corners go round the face, with a to b along u and a to d along v. The flat normal is cross(b -
// a, d - a), so the order of the corners decides which way the face points, and those two edges
// must not be parallel or zero.
void Quad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uv_scale) {
  uint32_t base = static_cast<uint32_t>(m.positions.size());
  m.positions.insert(m.positions.end(), {a, b, c, d});
  m.uvs.insert(m.uvs.end(), {Vec2(0, 0), Vec2(uv_scale.x, 0), Vec2(uv_scale.x, uv_scale.y), Vec2(0, uv_scale.y)});
  Vec3 n = glm::normalize(glm::cross(b - a, d - a));
  m.normals.insert(m.normals.end(), {n, n, n, n});
  m.submeshes[0].insert(m.submeshes[0].end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}
}  // namespace

// Stands on y = 0, centred in x and z. Faces share no vertices (24 in all), which keeps the edges
// hard.
std::shared_ptr<Mesh> Box(Vec3 s) {
  auto m = NewMesh("Box");
  Vec3 h = s * 0.5f;
  Vec3 p[8] = {{-h.x, 0, -h.z}, {h.x, 0, -h.z}, {h.x, s.y, -h.z}, {-h.x, s.y, -h.z},
               {-h.x, 0, h.z},  {h.x, 0, h.z},  {h.x, s.y, h.z},  {-h.x, s.y, h.z}};
  Quad(*m, p[4], p[5], p[6], p[7], {1, 1});  // front
  Quad(*m, p[1], p[0], p[3], p[2], {1, 1});  // back
  Quad(*m, p[0], p[4], p[7], p[3], {1, 1});  // left
  Quad(*m, p[5], p[1], p[2], p[6], {1, 1});  // right
  Quad(*m, p[7], p[6], p[2], p[3], {1, 1});  // top
  Quad(*m, p[0], p[1], p[5], p[4], {1, 1});  // bottom
  return m;
}

std::shared_ptr<Mesh> Cylinder(float r0, float r1, float height, int around) {
  auto m = NewMesh("Cylinder");
  for (int k = 0; k <= around; ++k) {
    float a = 2 * kPi * k / around, c = std::cos(a), s = std::sin(a);
    // The normal leans up by the slope of the side: r0 = 1, r1 = 0, height = 1 gives slope 1, a 45
    // degree tilt. Height must not be zero. The ends stay open.
    float slope = (r0 - r1) / height;
    Vec3 n = glm::normalize(Vec3(c, slope, s));
    m->positions.push_back({c * r0, 0, s * r0});
    m->positions.push_back({c * r1, height, s * r1});
    m->normals.insert(m->normals.end(), {n, n});
    float u = static_cast<float>(k) / around;
    m->uvs.insert(m->uvs.end(), {Vec2(u, 0), Vec2(u, 1)});
  }
  for (int k = 0; k < around; ++k) {
    // Column k holds its bottom vertex at 2k and its top one at 2k + 1, so a + 2 and a + 3 belong
    // to the next column.
    uint32_t a = static_cast<uint32_t>(2 * k);
    m->submeshes[0].insert(m->submeshes[0].end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
  }
  return m;
}

std::shared_ptr<Mesh> Disc(float radius, int around, float uv_scale) {
  auto m = NewMesh("Disc");
  m->positions.push_back({0, 0, 0});
  m->normals.push_back({0, 1, 0});
  m->uvs.push_back({0.5f * uv_scale, 0.5f * uv_scale});
  for (int k = 0; k <= around; ++k) {
    float a = 2 * kPi * k / around;
    m->positions.push_back({std::cos(a) * radius, 0, std::sin(a) * radius});
    m->normals.push_back({0, 1, 0});
    m->uvs.push_back({(0.5f + 0.5f * std::cos(a)) * uv_scale, (0.5f + 0.5f * std::sin(a)) * uv_scale});
  }
  // Vertex 0 is the centre and rim point k sits at k + 1. The last triangle reaches index around +
  // 1, which exists because the rim is closed with a repeated point.
  for (int k = 0; k < around; ++k)
    m->submeshes[0].insert(m->submeshes[0].end(), {0u, static_cast<uint32_t>(k + 2), static_cast<uint32_t>(k + 1)});
  return m;
}

std::shared_ptr<Mesh> Sphere(float radius, int around, int rings) {
  auto m = NewMesh("Sphere");
  for (int r = 0; r <= rings; ++r) {
    // Rings climb from the bottom pole (t = 0, y = -radius) to the top one, so v = 0 is at the
    // bottom.
    float t = kPi * r / rings;
    for (int k = 0; k <= around; ++k) {
      float a = 2 * kPi * k / around;
      Vec3 n(std::sin(t) * std::cos(a), -std::cos(t), std::sin(t) * std::sin(a));
      m->positions.push_back(n * radius);
      m->normals.push_back(n);
      m->uvs.push_back({static_cast<float>(k) / around, static_cast<float>(r) / rings});
    }
  }
  uint32_t row = static_cast<uint32_t>(around + 1);
  for (int r = 0; r < rings; ++r)
    for (int k = 0; k < around; ++k) {
      // Each ring has around + 1 vertices: with around = 8, vertex k = 2 of ring 1 is 11, and the
      // one above it 20. At the poles one triangle of each pair collapses, as its ring is a single
      // point.
      uint32_t a = static_cast<uint32_t>(r) * row + static_cast<uint32_t>(k), b = a + 1, c = a + row, d = c + 1;
      m->submeshes[0].insert(m->submeshes[0].end(), {a, b, c, b, d, c});
    }
  return m;
}

std::shared_ptr<Mesh> Cyclorama(float width, float depth, float height, float bend, int steps) {
  auto m = NewMesh("Cyclorama");
  // The profile in (z, y): flat floor towards the back, a quarter circle of
  // radius `bend`, then the wall straight up.
  std::vector<Vec2> profile;
  profile.push_back({depth * 0.5f, 0});
  profile.push_back({-depth * 0.5f + bend, 0});
  // Both ends of the arc are pushed outside the loop, so it covers only the points between. With
  // depth 4, bend 1 and steps 2 it adds one, at z = -1.707, y = 0.293.
  for (int i = 1; i < steps; ++i) {
    float a = 0.5f * kPi * i / steps;
    profile.push_back({-depth * 0.5f + bend - std::sin(a) * bend, bend - std::cos(a) * bend});
  }
  profile.push_back({-depth * 0.5f, bend});
  profile.push_back({-depth * 0.5f, height});
  float length = 0;
  std::vector<float> along{0};
  // Distance walked along the profile drives v, so the texture keeps its scale round the bend; it
  // repeats every 4 units in both directions.
  for (size_t i = 1; i < profile.size(); ++i) along.push_back(length += glm::length(profile[i] - profile[i - 1]));
  for (size_t i = 0; i < profile.size(); ++i)
    for (int side = 0; side < 2; ++side) {
      float x = side == 0 ? -width * 0.5f : width * 0.5f;
      m->positions.push_back({x, profile[i].y, profile[i].x});
      m->uvs.push_back({static_cast<float>(side) * width / 4, along[i] / 4});
    }
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    uint32_t a = static_cast<uint32_t>(2 * i);
    m->submeshes[0].insert(m->submeshes[0].end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
  }
  m->ComputeNormals();  // facing the studio
  return m;
}

}  // namespace content
