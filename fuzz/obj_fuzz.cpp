// OBJ text: any bytes give a mesh whose indices stay inside its vertices,
// or a reason; on one thread and on several.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/formats/obj_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int threads : {1, 3}) {
    platform::ObjModel m = platform::ReadObj(reinterpret_cast<const char*>(data), size, {threads});
    if (!m.ok()) continue;
    for (const auto& g : m.groups) {
      const auto& mesh = *g.mesh;
      if (mesh.normals.size() != mesh.positions.size() || mesh.uvs.size() != mesh.positions.size()) std::abort();
      for (const auto& indices : mesh.submeshes)
        for (uint32_t i : indices)
          if (i >= mesh.positions.size()) std::abort();
    }
  }
  return 0;
}
