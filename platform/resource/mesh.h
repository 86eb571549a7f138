// Meshes, materials and the components that carry them. The renderer draws
// these; loaders (OBJ, asset packages) and scene builders make them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/type_precision.hpp>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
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
// position) with one index list of triangles per sub-mesh. A skinned mesh
// also names, per vertex, up to four joints (indices into its renderer's
// `joints`) and their weights, which add up to 1 (all 0: the vertex keeps
// its place).
class Mesh {
 public:
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<std::vector<uint32_t>> submeshes;
  std::vector<glm::u16vec4> jointIndices;
  std::vector<Vec4> jointWeights;

  bool hasSkin() const {
    return !positions.empty() && jointIndices.size() == positions.size() && jointWeights.size() == positions.size();
  }
  size_t triangleCount() const;
  // The box around the vertices that the triangles use (all positions when
  // there are no triangles): what the mesh shows.
  Bounds bounds() const;
  // The box around every position, used or not.
  Bounds positionBounds() const;
  // Face normals averaged per vertex, for meshes that came without them.
  void ComputeNormals();
  // Bumped when the arrays change, so a GPU copy can be refreshed.
  uint64_t version() const { return version_; }
  void MarkChanged() { ++version_; }

 private:
  uint64_t version_ = 0;
};

// How a material's alpha (texture alpha times colour alpha) counts.
enum class AlphaMode { kOpaque, kMask, kBlend };

// What the renderer draws a surface with: the base colour (texture times
// colour) in one of the two shaders, and its alpha as the alpha mode says.
class Material {
 public:
  std::string name;
  std::string shader = "Standard";  // a shader by name, e.g. "Unlit/Texture"
  Color color = Color::White();
  std::shared_ptr<Texture2D> mainTexture;
  // kOpaque ignores alpha; kMask keeps what reaches alphaCutoff and drops
  // the rest; kBlend draws over what is behind it, after the opaque ones.
  AlphaMode alphaMode = AlphaMode::kOpaque;
  float alphaCutoff = 0.5f;
  // Takes mesh UVs to texture UVs (offset, rotation, scale in one 2D affine
  // matrix; the identity by default).
  glm::mat3 mainTextureTransform{1.0f};
};

// Draws a mesh with one material per sub-mesh. Copies of the component (and
// of templates holding it) get their own copies of the materials, so that
// changing one instance's materials leaves the others alone.
class MeshRenderer : public ComponentBase<MeshRenderer> {
 public:
  MeshRenderer() { TakeRole(this); }  // the renderer finds them by role
  MeshRenderer(const MeshRenderer& other);
  MeshRenderer& operator=(const MeshRenderer&) = delete;

  std::shared_ptr<Mesh> mesh;
  std::vector<std::shared_ptr<Material>> materials;
  // For a mesh with a skin: the objects its joints are (the animation clips
  // move them) and, per joint, the matrix from the mesh's space to that
  // joint's space in the bind pose (the inverse of its bind matrix).
  std::vector<WeakRef<GameObject>> joints;
  std::vector<Mat4> inverseBindMatrices;

  Material* material() { return materials.empty() ? nullptr : materials.front().get(); }
  bool skinned() const { return mesh && mesh->hasSkin() && !joints.empty(); }
  // The mesh as drawn, in this object's space: posed by its joints when
  // skinned, else the mesh's own bounds.
  Bounds localBounds() const;
};

// A height field: heights in 0 ... 1 over a grid of resolution x resolution
// samples, spread over `size` (x, height scale, z) in local units.
class Terrain : public ComponentBase<Terrain> {
 public:
  Terrain() { TakeRole(this); }  // the renderer finds them by role
  int resolution = 0;
  Vec3 size{0, 0, 0};
  std::vector<float> heights;  // row-major, z rows of x samples
  std::shared_ptr<Material> material;

  float HeightAt(int x, int z) const { return heights.at(static_cast<size_t>(z * resolution + x)); }
};

}  // namespace platform
