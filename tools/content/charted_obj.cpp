/*
 * Turns a mesh into Wavefront OBJ text whose texture coordinates are split into a grid of charts.
 * Positions and normals that print alike become one entry, while a texture coordinate gets a
 * separate entry for each chart that uses it. The corners are gathered first, as they decide the
 * numbering, and the text is put together afterwards. The mesh needs a uv and a normal for each
 * vertex its triangles use.
 */
#include "charted_obj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace content {

namespace {

// Numbers are welded as they are printed, so what a reader sees as one
// position (or normal) is one.
class Welder {
 public:
  // The index of `text`, new ones numbered in order.
  uint32_t Index(const char* text, int size) {
    auto [it, inserted] = index_.try_emplace(std::string(text, static_cast<size_t>(size)),
                                             static_cast<uint32_t>(order_.size()));
    // Points at the key inside the map, which stays put when an unordered_map rehashes; erasing
    // entries or copying a Welder would break this.
    if (inserted) order_.push_back(&it->first);
    return it->second;
  }
  const std::vector<const std::string*>& order() const { return order_; }

 private:
  std::unordered_map<std::string, uint32_t> index_;
  std::vector<const std::string*> order_;
};

}  // namespace

std::string WriteChartedObj(const platform::Mesh& mesh, const std::string& material_library,
                            const std::string& material, int charts) {
  // Big enough for three floats at their longest: 47 characters each for sign, 39 digits, point
  // and 6 decimals.
  char line[160];
  // Positions, welded, in the order of the mesh's vertices.
  Welder positions;
  std::vector<uint32_t> position_of(mesh.positions.size());
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    const auto& p = mesh.positions[i];
    position_of[i] = positions.Index(line, std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p.x, p.y, p.z));
  }
  // Corners in face order: each takes its chart's copy of its texture
  // coordinate and the welded normal, both numbered on first use.
  std::unordered_map<uint64_t, uint32_t> uv_of;  // chart << 32 | vertex
  std::vector<uint32_t> uv_order;
  Welder normals;
  struct Corner {
    uint32_t v, t, n;
  };
  std::vector<Corner> corners;
  corners.reserve(mesh.triangleCount() * 3);
  for (const auto& indices : mesh.submeshes)
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      // The middle of the triangle picks the chart for all three corners, so a triangle across a
      // grid line is not torn.
      platform::Vec2 centre(0, 0);
      for (int k = 0; k < 3; ++k) centre += mesh.uvs[indices[i + static_cast<size_t>(k)]] / 3.0f;
      // With 4 charts a side, 0.6 falls in cell 2 and 1.0 is clamped from 4 to 3. `charts` must be
      // at least 1.
      auto cell = [&](float x) { return std::clamp(static_cast<int>(std::floor(x * charts)), 0, charts - 1); };
      const uint64_t chart = static_cast<uint64_t>(cell(centre.x) * charts + cell(centre.y));
      for (int k = 0; k < 3; ++k) {
        const uint32_t vertex = indices[i + static_cast<size_t>(k)];
        auto [it, inserted] = uv_of.try_emplace(chart << 32 | vertex, static_cast<uint32_t>(uv_order.size()));
        if (inserted) uv_order.push_back(vertex);
        const auto& n = mesh.normals[vertex];
        const uint32_t normal =
            normals.Index(line, std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", n.x, n.y, n.z));
        // OBJ counts from 1.
        corners.push_back({position_of[vertex] + 1, it->second + 1, normal + 1});
      }
    }

  std::string out;
  out.reserve(positions.order().size() * 30 + uv_order.size() * 20 + normals.order().size() * 30 +
              corners.size() * 22);
  out += "# Sculptora scan (UV charts)\nmtllib " + material_library + "\no " + mesh.name + "\n";
  for (const std::string* text : positions.order()) out += *text;
  // Not welded: charts that share a vertex each get their own line, though the numbers are equal,
  // which keeps the charts apart for a reader.
  for (uint32_t vertex : uv_order) {
    const auto& t = mesh.uvs[vertex];
    out.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "vt %.6f %.6f\n", t.x, t.y)));
  }
  for (const std::string* text : normals.order()) out += *text;
  out += "usemtl " + material + "\ns 1\n";
  for (size_t i = 0; i + 2 < corners.size(); i += 3) {
    const Corner& a = corners[i];
    const Corner& b = corners[i + 1];
    const Corner& c = corners[i + 2];
    out.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "f %u/%u/%u %u/%u/%u %u/%u/%u\n", a.v, a.t,
                                                       a.n, b.v, b.t, b.n, c.v, c.t, c.n)));
  }
  return out;
}

}  // namespace content
