/*
 * Cuts the file's triangle list into runs that share a group and a material, gathers the runs into
 * one mesh per group, and then completes normals and texture coordinates. BuildGroups needs the
 * chunks' triangle offsets already set, and empties the shared vertex arrays as it hands their
 * contents to the meshes. FinishMeshes comes second, because it reads the missing-normal flags
 * that BuildGroups leaves at the same index as each group.
 */
#include "platform/formats/obj_meshes.h"

#include "platform/formats/obj_memory.h"

#include <map>
#include <string>

namespace platform::obj {

namespace {

// A run of triangles with one group and one material, in file order.
struct Run {
  // Counted over the whole file; a run stores no end, which is where the next one begins.
  size_t first_triangle;
  int group;
  std::string material;
};

// Face normals summed into the vertices flagged in `missing`, then
// normalised; the other vertices keep theirs.
void ComputeMissingNormals(Mesh& mesh, const std::vector<uint8_t>& missing) {
  for (size_t i = 0; i < missing.size(); ++i)
    if (missing[i]) mesh.normals[i] = Vec3(0, 0, 0);
  const auto& p = mesh.positions;
  for (const auto& indices : mesh.submeshes)
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
      const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
      if (!missing[a] && !missing[b] && !missing[c]) continue;
      // Left unnormalised: its length is twice the triangle's area, so larger faces weigh more in
      // the sum.
      const Vec3 n = glm::cross(p[b] - p[a], p[c] - p[a]);
      for (uint32_t k : {a, b, c})
        if (missing[k]) mesh.normals[k] += n;
    }
  for (size_t i = 0; i < missing.size(); ++i) {
    if (!missing[i]) continue;
    Vec3& n = mesh.normals[i];
    const float length = glm::length(n);
    // The sum stays zero when no triangle uses the vertex or all that do have no area; dividing
    // would give NaN.
    n = length > 0 ? n / length : Vec3(0, 1, 0);
  }
}

}  // namespace

Groups BuildGroups(const std::vector<Chunk>& chunks, size_t triangles, Vertices& vertices) {
  std::vector<Run> runs;
  std::map<std::string, int> group_index;
  std::vector<std::string> group_names;
  auto group_of = [&](const std::string& name) {
    auto [it, inserted] = group_index.try_emplace(name, static_cast<int>(group_names.size()));
    if (inserted) group_names.push_back(name);
    return it->second;
  };
  // Group and material live outside the loop because a switch stays in force across chunk borders.
  int group = -1;
  std::string material;
  for (const Chunk& c : chunks)
    for (const Switch& s : c.switches) {
      std::string name = c.names.substr(s.name_begin, s.name_size);
      if (s.material) material = std::move(name);
      else group = group_of(name.empty() ? "default" : name);
      runs.push_back({c.triangle_offset + s.triangle, group, material});
    }
  // Triangles before the first switch need a run too; without any switch this one covers the file.
  if (runs.empty() || runs.front().first_triangle > 0) runs.insert(runs.begin(), {0, -1, ""});
  for (Run& r : runs)
    if (r.group < 0) r.group = group_of("default");

  const size_t count = group_names.size();
  Groups result;
  std::vector<ObjGroup>& groups = result.groups;
  groups.resize(count);
  std::vector<std::map<std::string, size_t>> material_slot(count);
  for (size_t g = 0; g < count; ++g) {
    groups[g].name = group_names[g];
    groups[g].mesh = std::make_shared<Mesh>();
    groups[g].mesh->name = group_names[g];
  }
  std::vector<uint32_t>& corners = vertices.indices;
  for (size_t r = 0; r < runs.size(); ++r) {
    const size_t begin = runs[r].first_triangle;
    const size_t end = r + 1 < runs.size() ? runs[r + 1].first_triangle : triangles;
    // Two switches at one triangle, say a group and a material both at 40, leave a run from 40 to
    // 40, which must not create a sub-mesh.
    if (end <= begin) continue;
    ObjGroup& g = groups[static_cast<size_t>(runs[r].group)];
    // A material that returns later in the same group finds its old slot, so its triangles join
    // the existing sub-mesh.
    auto [slot, inserted] =
        material_slot[static_cast<size_t>(runs[r].group)].try_emplace(runs[r].material, g.mesh->submeshes.size());
    if (inserted) {
      g.mesh->submeshes.emplace_back();
      g.material_names.push_back(runs[r].material);
    }
    auto& indices = g.mesh->submeshes[slot->second];
    if (begin == 0 && end == triangles) {
      // Stopping here is sound: any later run starts at the end and is empty.
      indices = std::move(corners);  // the whole file is one run
      break;
    }
    indices.insert(indices.end(), corners.begin() + static_cast<ptrdiff_t>(begin * 3),
                   corners.begin() + static_cast<ptrdiff_t>(end * 3));
  }
  Free(corners);
  // Must precede the resize below, or flags and groups would no longer line up.
  std::erase_if(groups, [](const ObjGroup& g) { return g.mesh->submeshes.empty(); });
  result.normal_missing.resize(groups.size());

  if (groups.size() == 1) {
    Mesh& mesh = *groups[0].mesh;
    mesh.positions = std::move(vertices.positions);
    mesh.uvs = std::move(vertices.uvs);
    mesh.normals = std::move(vertices.normals);
    result.normal_missing[0] = std::move(vertices.normal_missing);
    return result;
  }
  // Each group keeps only the vertices its triangles use.
  const std::vector<Vec3>& positions = vertices.positions;
  const std::vector<Vec2>& uvs = vertices.uvs;
  const std::vector<Vec3>& normals = vertices.normals;
  const std::vector<uint8_t>& missing = vertices.normal_missing;
  // Maps a file vertex to its number in the current group, -1 while unused: corners 90, 7, 90
  // become 0, 1, 0.
  std::vector<int32_t> local(positions.size(), -1);
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    Mesh& mesh = *groups[gi].mesh;
    std::vector<uint32_t> used;
    for (auto& indices : mesh.submeshes)
      for (uint32_t& i : indices) {
        if (local[i] < 0) {
          local[i] = static_cast<int32_t>(used.size());
          used.push_back(i);
        }
        i = static_cast<uint32_t>(local[i]);
      }
    for (uint32_t i : used) {
      mesh.positions.push_back(positions[i]);
      if (!uvs.empty()) mesh.uvs.push_back(uvs[i]);
      if (!normals.empty()) mesh.normals.push_back(normals[i]);
      if (!missing.empty()) result.normal_missing[gi].push_back(missing[i]);
      // Resetting just the touched entries readies the table for the next group without a pass
      // over the whole file's vertices.
      local[i] = -1;
    }
  }
  vertices = {};
  return result;
}

void FinishMeshes(Groups& groups) {
  for (size_t g = 0; g < groups.groups.size(); ++g) {
    Mesh& mesh = *groups.groups[g].mesh;
    std::vector<uint8_t>& missing = groups.normal_missing[g];
    if (mesh.normals.size() != mesh.positions.size()) mesh.ComputeNormals();
    else if (!missing.empty()) ComputeMissingNormals(mesh, missing);
    Free(missing);
    if (mesh.uvs.size() != mesh.positions.size()) mesh.uvs.assign(mesh.positions.size(), Vec2(0, 0));
    mesh.MarkChanged();
  }
}

}  // namespace platform::obj
