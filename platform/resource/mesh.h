// Meshes, materials and the components that carry them. The renderer draws
// these; loaders (OBJ, asset packages) and scene builders make them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {

class Texture2D;

struct Bounds {
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 size() const { return max - min; }
};

// Vertex arrays (positions, and normals and UVs when present: one per
// position) with one index list of triangles per sub-mesh.
class Mesh {
 public:
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<std::vector<uint32_t>> submeshes;

  size_t triangleCount() const;
  Bounds bounds() const;
  // Face normals averaged per vertex, for meshes that came without them.
  void ComputeNormals();
  // Bumped when the arrays change, so a GPU copy can be refreshed.
  uint64_t version() const { return version_; }
  void MarkChanged() { ++version_; }

 private:
  uint64_t version_ = 0;
};

class Material {
 public:
  std::string name;
  std::string shader = "Standard";  // a shader by name, e.g. "Unlit/Texture"
  Color color = Color::White();
  std::shared_ptr<Texture2D> mainTexture;
};

// Draws a mesh with one material per sub-mesh. Copies of the component (and
// of templates holding it) get their own copies of the materials, so that
// changing one instance's materials leaves the others alone.
class MeshRenderer : public ComponentBase<MeshRenderer> {
 public:
  MeshRenderer() = default;
  MeshRenderer(const MeshRenderer& other);
  MeshRenderer& operator=(const MeshRenderer&) = delete;

  std::shared_ptr<Mesh> mesh;
  std::vector<std::shared_ptr<Material>> materials;

  Material* material() { return materials.empty() ? nullptr : materials.front().get(); }
};

// A height field: heights in 0 ... 1 over a grid of resolution x resolution
// samples, spread over `size` (x, height scale, z) in local units.
class Terrain : public ComponentBase<Terrain> {
 public:
  int resolution = 0;
  Vec3 size{0, 0, 0};
  std::vector<float> heights;  // row-major, z rows of x samples
  std::shared_ptr<Material> material;

  float HeightAt(int x, int z) const { return heights.at(static_cast<size_t>(z * resolution + x)); }
};

}  // namespace platform
