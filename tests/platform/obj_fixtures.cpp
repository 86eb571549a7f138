/*
 * Generates OBJ text for a curved grid and reduces parsed models to forms that tests can compare.
 * The text from MakeScan can be read by the platform's reader and by tinyobjloader; Soup and
 * ReferenceSoup then flatten the two results into the same layout of 24 floats per triangle. Both
 * lists are sorted, so neither face order nor vertex sharing affects the comparison. SameMeshes is
 * the stricter check, for two results of the same reader: there vertex order, indices and exact
 * bits count too.
 */
#include "obj_fixtures.h"

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace obj_fixtures {

// The seed fixes the text. Each vertex draws one jitter value, in row order whatever the options,
// so scans that differ only in corner form, quads or sign of index describe the same surface. Rows
// and cols must be at least 1, since the texture coordinates divide by them.
std::string MakeScan(const ScanOptions& s) {
  std::mt19937 rng(s.seed);
  std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
  std::ostringstream o;
  o.precision(6);
  o << std::fixed << "# scan\nmtllib scan.mtl\no figure\nusemtl skin\n";
  const int per_row = s.cols + 1;
  // Texture coordinates and normals in orders of their own, within each
  // row: the uv of column c is written at column c + 1, the normal at the
  // mirrored column.
  auto uv_place = [&](int k) {
    return s.corners == Corners::kSame ? k : k / per_row * per_row + (k % per_row + 1) % per_row;
  };
  auto normal_place = [&](int k) {
    return s.corners == Corners::kAllDiffer ? k / per_row * per_row + per_row - 1 - k % per_row : k;
  };
  auto write_row = [&](int r) {
    std::vector<std::string> vt(static_cast<size_t>(per_row)), vn(vt.size());
    for (int c = 0; c <= s.cols; ++c) {
      const int k = r * per_row + c;
      o << "v " << std::cos(c * 0.1f) + jitter(rng) << ' ' << r * 0.05f << ' ' << std::sin(c * 0.1f) << '\n';
      std::ostringstream line;
      line.precision(6);
      line << std::fixed << "vt " << c / float(s.cols) << ' ' << r / float(s.rows) << '\n';
      // Lines are stored by their place in the row and written afterwards, because the shifted or
      // mirrored place is not the column being computed. With 21 per row, the uv of column 20
      // wraps to place 0.
      vt[static_cast<size_t>(uv_place(k) % per_row)] = line.str();
      line.str("");
      line << "vn " << std::cos(c * 0.1f) << " 0 " << std::sin(c * 0.1f) << '\n';
      vn[static_cast<size_t>(normal_place(k) % per_row)] = line.str();
    }
    for (const std::string& line : vt) o << line;
    for (const std::string& line : vn) o << line;
  };
  // A corner as written: 1-based, or counting back from the `written`
  // elements of each kind so far.
  auto corner = [&](int k, int written) {
    // With 42 elements written, place 0 becomes -42 and place 41 becomes -1; counted from the
    // start they are 1 and 42.
    auto index = [&](int place) { return std::to_string(s.negative ? place - written : place + 1); };
    return index(k) + "/" + index(uv_place(k)) + "/" + index(normal_place(k));
  };
  auto faces = [&](int r, int written) {
    for (int c = 0; c < s.cols; ++c) {
      // For 20 columns the first cell has a = 0, b = 1, d = 21, e = 22. The two triangles split it
      // along a-e, just as a fan from a splits the quad, so both forms give the same triangles.
      const int a = r * per_row + c, b = a + 1, d = a + per_row, e = d + 1;
      if (s.quads) {
        o << "f " << corner(a, written) << ' ' << corner(b, written) << ' ' << corner(e, written) << ' '
          << corner(d, written) << '\n';
      } else {
        o << "f " << corner(a, written) << ' ' << corner(b, written) << ' ' << corner(e, written) << '\n';
        o << "f " << corner(a, written) << ' ' << corner(e, written) << ' ' << corner(d, written) << '\n';
      }
      if (s.materials && r % 7 == 3 && c == 0) o << "usemtl cloth\n";
    }
  };
  if (s.negative) {
    // Each row's faces follow the rows they use, as streaming writers do.
    write_row(0);
    for (int r = 0; r < s.rows; ++r) {
      write_row(r + 1);
      // Rows 0 to r + 1 are out by now, each with per_row elements of every kind, so one count
      // serves all three indices.
      faces(r, (r + 2) * per_row);
    }
  } else {
    for (int r = 0; r <= s.rows; ++r) write_row(r);
    for (int r = 0; r < s.rows; ++r) faces(r, 0);
  }
  return o.str();
}

// Every vertex needs a uv, and a normal too when those are asked for, as both are indexed by the
// position's index.
std::vector<Triangle> Soup(const platform::ObjModel& m, bool with_normals) {
  std::vector<Triangle> out;
  for (const auto& g : m.groups)
    for (const auto& indices : g.mesh->submeshes)
      for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        Triangle t{};
        for (int k = 0; k < 3; ++k) {
          const uint32_t v = indices[i + static_cast<size_t>(k)];
          const platform::Vec3 p = g.mesh->positions[v];
          const platform::Vec3 n = with_normals ? g.mesh->normals[v] : platform::Vec3(0, 0, 0);
          const platform::Vec2 uv = g.mesh->uvs[v];
          float* o = t.data() + k * 8;
          o[0] = p.x, o[1] = p.y, o[2] = p.z, o[3] = uv.x, o[4] = uv.y, o[5] = n.x, o[6] = n.y, o[7] = n.z;
        }
        out.push_back(t);
      }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Triangle> ReferenceSoup(const std::string& text) {
  tinyobj::ObjReader reader;
  tinyobj::ObjReaderConfig config;
  // Polygons as they are, fanned below from their first corner as our reader
  // does: tinyobjloader cuts a quad along its shorter diagonal instead.
  config.triangulate = false;
  EXPECT_TRUE(reader.ParseFromString(text, "", config)) << reader.Error();
  const auto& a = reader.GetAttrib();
  std::vector<Triangle> out;
  for (const auto& shape : reader.GetShapes()) {
    const auto& idx = shape.mesh.indices;
    size_t first = 0;
    for (unsigned corners : shape.mesh.num_face_vertices) {
      // A quad gives corners 0 1 2 and 0 2 3, a triangle just 0 1 2.
      for (size_t fan = 1; fan + 1 < corners; ++fan) {
        Triangle t{};
        const size_t order[3] = {first, first + fan, first + fan + 1};
        for (int k = 0; k < 3; ++k) {
          const auto& c = idx[order[k]];
          float* o = t.data() + k * 8;
          for (int d = 0; d < 3; ++d) o[d] = a.vertices[3 * static_cast<size_t>(c.vertex_index) + d];
          for (int d = 0; d < 2; ++d)
            o[3 + d] = c.texcoord_index >= 0 ? a.texcoords[2 * static_cast<size_t>(c.texcoord_index) + d] : 0;
          for (int d = 0; d < 3; ++d)
            o[5 + d] = c.normal_index >= 0 ? a.normals[3 * static_cast<size_t>(c.normal_index) + d] : 0;
        }
        out.push_back(t);
      }
      // Faces lie back to back in the index list, so the start moves by this face's own corner
      // count.
      first += corners;
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool SameMeshes(const platform::ObjModel& a, const platform::ObjModel& b, std::string& why) {
  if (a.error != b.error) return why = "errors: [" + a.error + "] and [" + b.error + "]", false;
  if (a.warnings != b.warnings) return why = "warnings differ", false;
  if (a.groups.size() != b.groups.size()) return why = "group counts differ", false;
  // Bits are compared, so 0.0 and -0.0 differ. The empty test keeps a possibly null data() away
  // from memcmp.
  auto same_bytes = [](const auto& x, const auto& y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
  };
  for (size_t g = 0; g < a.groups.size(); ++g) {
    const auto& x = *a.groups[g].mesh;
    const auto& y = *b.groups[g].mesh;
    const std::string at = "group " + std::to_string(g) + ": ";
    if (a.groups[g].name != b.groups[g].name) return why = at + "names", false;
    if (a.groups[g].material_names != b.groups[g].material_names) return why = at + "materials", false;
    if (!same_bytes(x.positions, y.positions)) return why = at + "positions", false;
    if (!same_bytes(x.uvs, y.uvs)) return why = at + "uvs", false;
    if (!same_bytes(x.normals, y.normals)) return why = at + "normals", false;
    if (x.submeshes != y.submeshes) return why = at + "indices", false;
  }
  return true;
}

}  // namespace obj_fixtures
