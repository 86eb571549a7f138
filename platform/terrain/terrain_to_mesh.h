// TerrainToMesh: the run-time terrain-to-mesh converter. Put on the object of
// a Terrain, it turns the height field into mesh pieces when it starts: child
// objects of `quadsPerPiece` x `quadsPerPiece` grid cells each, drawn with
// one generated base-map material and given mesh colliders; then it disables
// the terrain. Environments are drawn unlit, so the base map carries the
// terrain's texture (tiled as the terrain renderer tiles it) with its light
// and shade baked in.
//
// A terrain whose height field does not fit its resolution, or holds values
// that are not finite, is left as it is, with an error in the log.
//
// The building steps are free functions too, for tools and benchmarks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace platform {

class Material;
class Mesh;
class Terrain;
class Texture2D;

struct BaseMapOptions {
  int size = 1024;      // texels along each side
  float tiling = 8;     // repeats of the terrain texture across the terrain
  Vec3 lightDirection{0.4f, 0.8f, -0.45f};  // towards the light
  float ambient = 0.55f;  // share of light that reaches every slope
};

// Why a terrain cannot be converted, or empty when it can.
std::string TerrainProblem(const Terrain& terrain);
// The height field as meshes in the terrain's own space, piece by piece
// (row by row along z, then x), each with normals and UVs over the whole
// terrain (0..1), sharing the vertices along their seams. Empty when the
// terrain has a problem.
std::vector<std::shared_ptr<Mesh>> BuildTerrainPieces(const Terrain& terrain, int quads_per_piece);
// The terrain's texture (or its material's colour) over the whole terrain,
// shaded by the slope's light; rows from the top as v runs from 0 to 1.
std::shared_ptr<Texture2D> BakeTerrainBaseMap(const Terrain& terrain, const BaseMapOptions& options);

class TerrainToMesh : public ComponentBase<TerrainToMesh> {
 public:
  int quadsPerPiece = 32;
  BaseMapOptions baseMap;
  bool addColliders = true;
  // Runs once the pieces are made (not for a terrain left as it is).
  std::function<void(TerrainToMesh&)> onConverted;

  bool converted() const { return converted_; }
  const std::vector<WeakRef<GameObject>>& pieces() const { return pieces_; }
  const std::shared_ptr<Material>& baseMapMaterial() const { return material_; }

  void Start() override;

 private:
  bool converted_ = false;
  std::vector<WeakRef<GameObject>> pieces_;
  std::shared_ptr<Material> material_;
};

}  // namespace platform
