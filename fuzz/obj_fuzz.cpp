// OBJ text: any bytes give a mesh whose indices stay inside its vertices,
// or a reason; and one worker and several give the very same result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/formats/obj_reader.h"

namespace {

template <class V>
bool SameBytes(const V& a, const V& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

bool Same(const platform::ObjModel& a, const platform::ObjModel& b) {
  if (a.error != b.error || a.warnings != b.warnings || a.groups.size() != b.groups.size()) return false;
  for (size_t g = 0; g < a.groups.size(); ++g) {
    const auto& x = *a.groups[g].mesh;
    const auto& y = *b.groups[g].mesh;
    if (a.groups[g].name != b.groups[g].name || a.groups[g].material_names != b.groups[g].material_names ||
        !SameBytes(x.positions, y.positions) || !SameBytes(x.uvs, y.uvs) || !SameBytes(x.normals, y.normals) ||
        x.submeshes != y.submeshes)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const platform::ObjModel one = platform::ReadObj(text, size, {1});
  if (one.ok()) {
    if (one.groups.empty()) std::abort();  // a mesh read has something to show
    for (const auto& g : one.groups) {
      const auto& mesh = *g.mesh;
      if (mesh.normals.size() != mesh.positions.size() || mesh.uvs.size() != mesh.positions.size()) std::abort();
      for (const auto& indices : mesh.submeshes)
        for (uint32_t i : indices)
          if (i >= mesh.positions.size()) std::abort();
    }
  } else if (one.error.empty() || !one.groups.empty()) {
    std::abort();
  }
  if (one.warnings.size() > 2) std::abort();  // one per kind at most
  // Several workers cut the text elsewhere: the result may not change.
  if (!Same(platform::ReadObj(text, size, {3}), one)) std::abort();
  return 0;
}
