// The OBJ reader's last passes: the file's vertices and corners cut into one
// mesh per group with a sub-mesh per material, then normals and texture
// coordinates completed. Internal to the reader.
#pragma once

#include <vector>

#include "platform/formats/obj_reader.h"
#include "platform/formats/obj_vertices.h"

namespace platform::obj {

struct Groups {
  std::vector<ObjGroup> groups;
  // Per group, parallel to its mesh's vertices: the vertices whose corners
  // had no normal while others in the file had one (empty: none such).
  std::vector<std::vector<uint8_t>> normal_missing;
};

// Groups in the order they first appear; triangles before any group belong
// to "default". Consumes `vertices`.
Groups BuildGroups(const std::vector<Chunk>& chunks, size_t triangles, Vertices& vertices);

// Normals computed from the faces where the file gave none (for a whole
// group, or for the vertices that lacked one), zero texture coordinates
// where it gave none.
void FinishMeshes(Groups& groups);

}  // namespace platform::obj
