/*
 * Turns a height-field terrain into plain meshes with one baked picture of the ground. Start
 * drives it: it refuses a terrain TerrainProblem objects to, bakes the base map, cuts the grid
 * into pieces, makes a child object for each and then switches the terrain off. Mesh and picture
 * take their normals from SampleNormals and run along x and z in the same direction, so a vertex's
 * uv finds its own ground in the picture. The two builders repeat the check, so they can also be
 * called alone.
 */
#include "platform/terrain/terrain_to_mesh.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine_core.h"
#include "platform/physics/colliders.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"

namespace platform {

namespace {

constexpr int kMaxResolution = 4097;
constexpr int kMaxBaseMap = 4096;

// The height field's normals, one per sample, from the slopes to its
// neighbours (one-sided at the edges).
std::vector<Vec3> SampleNormals(const Terrain& t) {
  // Needs a resolution of at least 2, which the callers check through TerrainProblem; with 1 the
  // cell sizes would divide by zero.
  const int n = t.resolution;
  const float cell_x = t.size.x / static_cast<float>(n - 1);
  const float cell_z = t.size.z / static_cast<float>(n - 1);
  std::vector<Vec3> normals(static_cast<size_t>(n) * n);
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      int x0 = std::max(0, x - 1), x1 = std::min(n - 1, x + 1);
      int z0 = std::max(0, z - 1), z1 = std::min(n - 1, z + 1);
      // The span is two cells inside the grid and one at an edge. With neighbours at 0.2 and 0.4,
      // size.y 10 and cells of 1, the slope is 0.2 * 10 / 2 = 1, and the normal leans back along x
      // by 45 degrees.
      float dhdx = (t.HeightAt(x1, z) - t.HeightAt(x0, z)) * t.size.y / (cell_x * static_cast<float>(x1 - x0));
      float dhdz = (t.HeightAt(x, z1) - t.HeightAt(x, z0)) * t.size.y / (cell_z * static_cast<float>(z1 - z0));
      normals[static_cast<size_t>(z) * n + x] = glm::normalize(Vec3(-dhdx, 1, -dhdz));
    }
  return normals;
}

// RGBA8 pixels with wrap-around bilinear reads, shrunk by halves until one
// of its texels is no smaller than the texel it is read into.
class TiledPicture {
 public:
  TiledPicture(const Texture2D& texture, float texels_per_read) : w_(texture.width()), h_(texture.height()) {
    pixels_.assign(texture.pixels().begin(), texture.pixels().end());
    // Without the shrinking, reads would skip texels and fine patterns would alias. A picture 1024
    // wide, repeated 8 times over a map of 2048, has 4 texels per read: two halvings make it 256
    // wide with one texel per read. Sides below 2 stop the loop, as Halve would make them 0.
    while (texels_per_read >= 2 && w_ >= 2 && h_ >= 2) {
      Halve();
      texels_per_read /= 2;
    }
  }

  // One row of `out.size()` reads across `repeats` repeats at height v.
  // When the picture's texels meet the reads one to one (the shrinking
  // above makes them so for power-of-two sizes) they are copied, else read
  // bilinearly.
  void ReadRow(float v, float repeats, std::vector<Vec3>& out) const {
    const size_t count = out.size();
    const float per_read = repeats * static_cast<float>(w_) / static_cast<float>(count);
    if (std::abs(per_read - 1) < 1e-4f) {
      float fy = (v - std::floor(v)) * static_cast<float>(h_);
      // The product can round up to h_ itself, so the row is held to the last one.
      int y = std::min(h_ - 1, static_cast<int>(fy));
      for (size_t i = 0; i < count; ++i) out[i] = At(static_cast<int>(i) % w_, y);
      return;
    }
    for (size_t i = 0; i < count; ++i)
      out[i] = Read((static_cast<float>(i) + 0.5f) / static_cast<float>(count) * repeats, v);
  }

  // u and v in texture repeats; v = 0 is the top row.
  Vec3 Read(float u, float v) const {
    // The half moves from texel edges to texel centres. At u = 0, fx is -0.5, so x0 is -1 and the
    // read mixes the last and first columns equally, which keeps the repeats seamless.
    float fx = (u - std::floor(u)) * static_cast<float>(w_) - 0.5f;
    float fy = (v - std::floor(v)) * static_cast<float>(h_) - 0.5f;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
    Vec3 c00 = At(x0, y0), c10 = At(x0 + 1, y0), c01 = At(x0, y0 + 1), c11 = At(x0 + 1, y0 + 1);
    return glm::mix(glm::mix(c00, c10, ax), glm::mix(c01, c11, ax), ay);
  }

 private:
  Vec3 At(int x, int y) const {
    // The remainder of a negative number is negative in C++, hence the second step: for a width of
    // 8, -1 becomes 7.
    x = ((x % w_) + w_) % w_;
    y = ((y % h_) + h_) % h_;
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * w_ + x) * 4];
    return Vec3(p[0], p[1], p[2]) / 255.0f;
  }

  void Halve() {
    // An odd side loses its last row or column: 5 becomes 2.
    int w = w_ / 2, h = h_ / 2;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          auto at = [&](int xx, int yy) { return pixels_[(static_cast<size_t>(yy) * w_ + xx) * 4 + c]; };
          int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
          // Adding 2 rounds to the nearest value instead of down, so repeated halving does not
          // darken the picture: a sum of 7 gives 2, not 1.
          out[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
        }
    pixels_ = std::move(out);
    w_ = w;
    h_ = h;
  }

  int w_, h_;
  std::vector<uint8_t> pixels_;
};

}  // namespace

// The order matters: the resolution is known to be in range before it is squared, and the height
// count is known to fit before the heights are used. An empty result means the terrain can be
// converted.
std::string TerrainProblem(const Terrain& t) {
  if (t.resolution < 2) return "its resolution " + std::to_string(t.resolution) + " is below 2";
  if (t.resolution > kMaxResolution)
    return "its resolution " + std::to_string(t.resolution) + " is above " + std::to_string(kMaxResolution);
  size_t expected = static_cast<size_t>(t.resolution) * static_cast<size_t>(t.resolution);
  if (t.heights.size() != expected)
    return std::to_string(t.heights.size()) + " heights do not fit a resolution of " + std::to_string(t.resolution);
  // A height extent of 0 passes and gives flat ground; x and z must be above 0, because the slopes
  // divide by the cell size.
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(t.size[i]) || t.size[i] < 0) return "its size is not a finite, positive extent";
  if (t.size.x <= 0 || t.size.z <= 0) return "it has no extent";
  for (float h : t.heights)
    if (!std::isfinite(h)) return "a height is not a finite number";
  return {};
}

std::vector<std::shared_ptr<Mesh>> BuildTerrainPieces(const Terrain& t, int quads_per_piece) {
  std::vector<std::shared_ptr<Mesh>> pieces;
  if (!TerrainProblem(t).empty()) return pieces;
  const int n = t.resolution;
  // The upper limit keeps a piece to 257 * 257 = 66049 vertices.
  const int q = std::clamp(quads_per_piece, 1, 256);
  const float last = static_cast<float>(n - 1);
  std::vector<Vec3> normals = SampleNormals(t);
  for (int z0 = 0; z0 < n - 1; z0 += q)
    for (int x0 = 0; x0 < n - 1; x0 += q) {
      // Neighbouring pieces repeat the samples on their shared border, so no gap opens between
      // them. With 10 samples and 4 quads per piece, the columns run 0 to 4, 4 to 8 and 8 to 9,
      // the last piece being narrower.
      const int x1 = std::min(n - 1, x0 + q), z1 = std::min(n - 1, z0 + q);
      const int columns = x1 - x0 + 1;
      auto mesh = std::make_shared<Mesh>();
      mesh->name = "TerrainPiece";
      const size_t vertices = static_cast<size_t>(columns) * static_cast<size_t>(z1 - z0 + 1);
      mesh->positions.reserve(vertices);
      mesh->normals.reserve(vertices);
      mesh->uvs.reserve(vertices);
      for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
          float fx = static_cast<float>(x) / last, fz = static_cast<float>(z) / last;
          mesh->positions.push_back({t.size.x * fx, t.size.y * t.HeightAt(x, z), t.size.z * fz});
          // Taken from the whole grid rather than worked out per piece, so shading matches across
          // borders.
          mesh->normals.push_back(normals[static_cast<size_t>(z) * n + x]);
          mesh->uvs.push_back({fx, fz});
        }
      auto& triangles = mesh->submeshes.emplace_back();
      triangles.reserve(static_cast<size_t>(x1 - x0) * (z1 - z0) * 6);
      // The same winding as the terrain renderer's own mesh.
      for (int z = 0; z < z1 - z0; ++z)
        for (int x = 0; x < x1 - x0; ++x) {
          // Indices count within the piece. With 5 columns the first quad has a = 0, b = 1, c = 5,
          // d = 6 and gives the triangles 0, 5, 1 and 1, 5, 6.
          uint32_t a = static_cast<uint32_t>(z * columns + x), b = a + 1;
          uint32_t c = a + static_cast<uint32_t>(columns), d = c + 1;
          triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
      pieces.push_back(std::move(mesh));
    }
  return pieces;
}

std::shared_ptr<Texture2D> BakeTerrainBaseMap(const Terrain& t, const BaseMapOptions& options) {
  if (!TerrainProblem(t).empty()) return nullptr;
  const int size = std::clamp(options.size, 1, kMaxBaseMap);
  const int n = t.resolution;
  const float last = static_cast<float>(n - 1);

  // The light of each sample; texels between samples take it bilinearly.
  Vec3 light = glm::length(options.lightDirection) > 0 ? glm::normalize(options.lightDirection) : Vec3(0, 1, 0);
  const float ambient = std::clamp(options.ambient, 0.0f, 1.0f);
  // Flat ground keeps the texture's own colours; slopes turned to the
  // light get brighter, slopes turned away darker.
  const float flat = ambient + (1 - ambient) * std::max(0.0f, light.y);
  // With ambient 0.4 and light.y 0.5, flat ground gets 0.4 + 0.6 * 0.5 = 0.7, so the scale of
  // about 1.43 brings it back to 1. Where flat is 0, the scale stays 1 to avoid dividing by zero.
  const float scale = flat > 0 ? 1 / flat : 1;
  std::vector<float> shade(static_cast<size_t>(n) * n);
  {
    std::vector<Vec3> normals = SampleNormals(t);
    for (size_t i = 0; i < shade.size(); ++i)
      shade[i] = (ambient + (1 - ambient) * std::max(0.0f, glm::dot(normals[i], light))) * scale;
  }

  Vec3 tint{1, 1, 1};
  std::unique_ptr<TiledPicture> picture;
  if (t.material) {
    tint = {t.material->color.r, t.material->color.g, t.material->color.b};
    // A texture whose buffer is too short for its size is passed over, since TiledPicture indexes
    // by width and height; the map then shows only tint and light.
    if (const auto& tex = t.material->mainTexture; tex && tex->width() > 0 && tex->height() > 0 &&
                                                   tex->pixels().size() >= static_cast<size_t>(tex->width()) * tex->height() * 4)
      picture = std::make_unique<TiledPicture>(*tex, options.tiling * static_cast<float>(tex->width()) / size);
  }

  auto out = std::make_shared<Texture2D>(size, size, "TerrainBaseMap");
  PixelBuffer& px = out->pixels();
  std::vector<Vec3> row_colour(static_cast<size_t>(size));
  for (int row = 0; row < size; ++row) {
    const float v = (static_cast<float>(row) + 0.5f) / static_cast<float>(size);
    const float gz = v * last;
    // Stopping at n - 2 keeps the next row, s1, inside the grid. With 5 samples and a map of 8,
    // row 7 has v = 0.9375 and gz = 3.75, so it blends rows 3 and 4 with az = 0.75.
    const int z0 = std::min(n - 2, static_cast<int>(gz));
    const float az = gz - static_cast<float>(z0);
    const float* s0 = &shade[static_cast<size_t>(z0) * n];
    const float* s1 = s0 + n;
    if (picture) picture->ReadRow(v * options.tiling, options.tiling, row_colour);
    uint8_t* o = &px[static_cast<size_t>(row) * size * 4];
    for (int col = 0; col < size; ++col, o += 4) {
      const float gx = (static_cast<float>(col) + 0.5f) / static_cast<float>(size) * last;
      const int x0 = std::min(n - 2, static_cast<int>(gx));
      const float ax = gx - static_cast<float>(x0);
      const float top = s0[x0] + (s0[x0 + 1] - s0[x0]) * ax, bottom = s1[x0] + (s1[x0 + 1] - s1[x0]) * ax;
      const float light_here = top + (bottom - top) * az;
      Vec3 c = (picture ? row_colour[static_cast<size_t>(col)] : Vec3(1, 1, 1)) * tint * light_here;
      // Slopes brighter than flat ground can exceed 1 and are cut off at 255; the added half
      // rounds to nearest.
      for (int i = 0; i < 3; ++i) o[i] = static_cast<uint8_t>(std::clamp(c[i], 0.0f, 1.0f) * 255.0f + 0.5f);
      o[3] = 255;
    }
  }
  out->MarkChanged();
  return out;
}

// On either early return the terrain stays enabled, converted_ is not set and onConverted is not
// called.
void TerrainToMesh::Start() {
  Terrain* terrain = gameObject().GetComponent<Terrain>();
  Logger& log = core().log();
  if (!terrain) {
    log.Warning("TerrainToMesh on \"" + gameObject().name() + "\": the object has no terrain");
    return;
  }
  if (std::string problem = TerrainProblem(*terrain); !problem.empty()) {
    log.Error("The terrain \"" + gameObject().name() + "\" cannot be turned into meshes: " + problem);
    return;
  }
  // One material serves all pieces, because their uvs span the whole terrain and not the single
  // piece.
  material_ = std::make_shared<Material>();
  material_->name = "TerrainBaseMap";
  // The light is in the base map already.
  material_->shader = "Unlit/Texture";
  material_->mainTexture = BakeTerrainBaseMap(*terrain, baseMap);
  std::vector<std::shared_ptr<Mesh>> meshes = BuildTerrainPieces(*terrain, quadsPerPiece);
  for (size_t i = 0; i < meshes.size(); ++i) {
    GameObject* piece = core().CreateObject("TerrainPiece" + std::to_string(i), &gameObject());
    auto* renderer = piece->AddComponent<MeshRenderer>();
    renderer->mesh = meshes[i];
    renderer->materials = {material_};
    if (addColliders) piece->AddComponent<MeshCollider>()->set_sharedMesh(meshes[i]);
    pieces_.emplace_back(piece);
  }
  // Switched off only once the pieces stand in for it. The callback comes last, so it sees the
  // finished conversion.
  terrain->set_enabled(false);
  converted_ = true;
  if (onConverted) onConverted(*this);
}

}  // namespace platform
