// The OBJ reader's vertex passes: the chunks' elements and corners become
// the file's vertices and one vertex index per corner. Internal to the
// reader.
//
// Two rules, chosen for the whole file:
//   direct  every corner's texture and normal index equals its position
//           index (or is absent in every corner): vertex i is position i
//           with texture coordinate i and normal i, every position is kept
//           and the corners index them as written;
//   shared  a vertex per distinct (position, texture, normal) triple, in the
//           order the triples are first used in the file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/formats/obj_chunk.h"

namespace platform {
class WorkerGroup;
}

namespace platform::obj {

struct Totals {
  size_t v = 0, t = 0, n = 0, triangles = 0;
};

struct Vertices {
  std::vector<Vec3> positions;
  std::vector<Vec2> uvs;      // empty when no corner has a texture coordinate
  std::vector<Vec3> normals;  // empty when no corner has a normal
  // Set for vertices whose corners had no normal while others did; empty
  // when every vertex has one or none has.
  std::vector<uint8_t> normal_missing;
  std::vector<uint32_t> indices;  // three per triangle, in file order
};

// The direct rule; every chunk is kDirect with the same pattern.
void BuildDirectVertices(std::vector<Chunk>& chunks, const Totals& totals, bool with_t, bool with_n,
                         WorkerGroup& workers, Vertices& out);

// The shared rule; every chunk is kShared.
void BuildSharedVertices(std::vector<Chunk>& chunks, const Totals& totals, WorkerGroup& workers,
                         Vertices& out);

}  // namespace platform::obj
