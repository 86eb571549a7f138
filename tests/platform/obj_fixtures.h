// OBJ texts for the reader's tests: scanner-like grids in every corner form,
// and comparisons of what two reads produced.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/formats/obj_reader.h"

namespace obj_fixtures {

// How a grid scan writes its face corners.
enum class Corners {
  kSame,      // "7/7/7": texture and normal index equal the position index
  kUvShift,   // "7/8/7": texture coordinates in another order
  kAllDiffer, // "7/8/93": texture coordinates and normals each in their own order
};

struct ScanOptions {
  int rows = 30, cols = 20;
  Corners corners = Corners::kSame;
  bool quads = false;     // a quad per cell instead of two triangles
  bool negative = false;  // each row's faces right after it, with negative indices
  bool materials = true;  // switches between two materials now and then
  unsigned seed = 7;
};

// A closed, textured, normal-carrying grid surface like a scanner writes.
std::string MakeScan(const ScanOptions& options);

// A triangle as its corners' (position, uv, normal), for comparisons that do
// not depend on how vertices are shared.
using Triangle = std::array<float, 24>;
// `with_normals` false: zeros for the normals (files without normals get
// computed ones, the reference gives none).
std::vector<Triangle> Soup(const platform::ObjModel& m, bool with_normals = true);
std::vector<Triangle> ReferenceSoup(const std::string& text);

// Whether two reads gave the very same meshes (names, arrays, indices);
// the first difference in `why`.
bool SameMeshes(const platform::ObjModel& a, const platform::ObjModel& b, std::string& why);

}  // namespace obj_fixtures
