// A package's meshes, materials and pictures, each made once and shared by
// every object that uses it (a material is copied per renderer).
#include <tiny_gltf.h>

#include <cmath>

#include "platform/core/log.h"
#include "platform/formats/asset_package.h"
#include "platform/formats/image_codec.h"
#include "platform/formats/package_extras.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"

namespace platform {

namespace {

constexpr const char* kTextureTransform = "KHR_texture_transform";
constexpr const char* kUnlit = "KHR_materials_unlit";

// Factors that don't number exactly four, or that hold a NaN or infinity, give white as a whole,
// so a half-read colour never reaches a material.
Color ColorOf(const std::vector<double>& f) {
  if (f.size() != 4) return Color::White();
  for (double v : f)
    if (!std::isfinite(v)) return Color::White();
  return {static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]), static_cast<float>(f[3])};
}

// Returns null when the extension is absent or is not an object. Callers may therefore call Get
// with a key on the result without a check of their own.
const tinygltf::Value* TextureTransformOf(const tinygltf::TextureInfo& info) {
  auto it = info.extensions.find(kTextureTransform);
  return it != info.extensions.end() && it->second.IsObject() ? &it->second : nullptr;
}

// A missing key reads as a null value, which is not a number, so absent and mistyped entries both
// end in the fallback.
float NumberOr(const tinygltf::Value& object, const char* key, float fallback) {
  const tinygltf::Value& v = object.Get(key);
  return v.IsNumber() && std::isfinite(v.GetNumberAsDouble()) ? static_cast<float>(v.GetNumberAsDouble()) : fallback;
}

// Both parts are taken or neither: an array such as [2, "x"] gives the whole fallback. Finiteness
// is tested after narrowing, so a double too large for a float is refused as well.
Vec2 PairOr(const tinygltf::Value& object, const char* key, Vec2 fallback) {
  const tinygltf::Value& v = object.Get(key);
  if (!v.IsArray() || v.ArrayLen() != 2 || !v.Get(0).IsNumber() || !v.Get(1).IsNumber()) return fallback;
  Vec2 p(static_cast<float>(v.Get(0).GetNumberAsDouble()), static_cast<float>(v.Get(1).GetNumberAsDouble()));
  return std::isfinite(p.x) && std::isfinite(p.y) ? p : fallback;
}

// The transform's matrix in glTF's UV space: translation, then rotation,
// then scale, applied to a UV from the right.
glm::mat3 TextureTransformMatrix(const tinygltf::Value& t) {
  // Absent parts fall back to the identity: no offset, scale 1, no rotation.
  const Vec2 offset = PairOr(t, "offset", {0, 0}), scale = PairOr(t, "scale", {1, 1});
  const float rotation = NumberOr(t, "rotation", 0);
  const float c = std::cos(rotation), s = std::sin(rotation);
  // glm takes the numbers column by column, so the offset sits in the third column.
  const glm::mat3 translate(1, 0, 0, 0, 1, 0, offset.x, offset.y, 1);
  const glm::mat3 rotate(c, -s, 0, s, c, 0, 0, 0, 1);
  const glm::mat3 stretch(scale.x, 0, 0, 0, scale.y, 0, 0, 0, 1);
  // The rightmost matrix acts first. With scale (2, 2), a quarter turn and offset (0.5, 0), the UV
  // (1, 0) becomes (2, 0), then (0, -2), then (0.5, -2).
  return translate * rotate * stretch;
}

// The UV set a material's base colour reads (a texture transform may name
// another one than its texture does).
int UvSetOf(const tinygltf::Model& m, int material) {
  if (material < 0 || static_cast<size_t>(material) >= m.materials.size()) return 0;
  const auto& info = m.materials[static_cast<size_t>(material)].pbrMetallicRoughness.baseColorTexture;
  int set = info.texCoord;
  if (const tinygltf::Value* t = TextureTransformOf(info); t && t->Get("texCoord").IsInt())
    set = t->Get("texCoord").Get<int>();
  // Sets outside 0 to 7 fall back to set 0, so a texCoord of 9 makes MeshAt look for TEXCOORD_0.
  return set >= 0 && set < 8 ? set : 0;
}

}  // namespace

// Returns null both for an index outside the images, without a warning, and for a picture that
// cannot be decoded. A material then simply has no main texture.
std::shared_ptr<Texture2D> AssetPackage::ImageAt(int index, Logger& log) const {
  const auto& m = *model_;
  if (index < 0 || static_cast<size_t>(index) >= m.images.size()) return nullptr;
  auto it = images_.find(index);
  if (it != images_.end()) return it->second;
  const auto& image = m.images[static_cast<size_t>(index)];
  DecodedImage decoded = DecodeImage(image.image.data(), image.image.size(), image.name, &log);
  if (!decoded.texture)
    log.Warning("Asset package: picture " + std::to_string(index) + (image.name.empty() ? "" : " \"" + image.name + "\"") +
                " cannot be read (" + decoded.error + "); its surfaces are drawn without it");
  // Failures are stored too, as null, so a broken picture used by many materials is decoded and
  // logged once.
  images_[index] = decoded.texture;
  return decoded.texture;
}

std::shared_ptr<Material> AssetPackage::MaterialAt(int index, Logger& log) const {
  const auto& m = *model_;
  auto material = std::make_shared<Material>();
  // A primitive without a material gets a fresh default one, which is not cached; unlike a missing
  // mesh, this is no error.
  if (index < 0 || static_cast<size_t>(index) >= m.materials.size()) return material;
  auto it = materials_.find(index);
  if (it != materials_.end()) return it->second;
  const auto& g = m.materials[static_cast<size_t>(index)];
  material->name = g.name;
  material->color = ColorOf(g.pbrMetallicRoughness.baseColorFactor);
  if (g.alphaMode == "MASK") material->alphaMode = AlphaMode::kMask;
  if (g.alphaMode == "BLEND") material->alphaMode = AlphaMode::kBlend;
  // A cutoff that is not finite leaves the value the Material was made with.
  if (std::isfinite(g.alphaCutoff)) material->alphaCutoff = static_cast<float>(g.alphaCutoff);
  const auto& info = g.pbrMetallicRoughness.baseColorTexture;
  if (info.index >= 0 && static_cast<size_t>(info.index) < m.textures.size())
    material->mainTexture = ImageAt(m.textures[static_cast<size_t>(info.index)].source, log);
  // The matrix is built in glTF's UV space and must go through axes_ to suit the UVs, which MeshAt
  // converts with the same axes_.
  if (const tinygltf::Value* t = TextureTransformOf(info))
    material->mainTextureTransform = axes_.UvTransform(TextureTransformMatrix(*t));
  if (g.extensions.count(kUnlit)) material->shader = "Unlit/Texture";
  // The app's own extras are read last, so that their shader and UV transform win over what the
  // glTF extensions set above.
  if (g.extras.IsObject()) {
    if (g.extras.Has(kShaderExtra) && g.extras.Get(kShaderExtra).IsString())
      material->shader = g.extras.Get(kShaderExtra).Get<std::string>();
    const tinygltf::Value& uv = g.extras.Get(kUvTransformExtra);
    if (uv.IsArray() && uv.ArrayLen() == 6) {
      glm::mat3 t(1.0f);
      bool ok = true;
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r) {
          // Two numbers per column: entries 0 and 1 fill the first column, 2 and 3 the second, 4
          // and 5 the translation. The bottom row keeps the identity's 0, 0, 1.
          const tinygltf::Value& v = uv.Get(c * 2 + r);
          ok = ok && v.IsNumber() && std::isfinite(v.GetNumberAsDouble());
          if (ok) t[c][r] = static_cast<float>(v.GetNumberAsDouble());
        }
      // One bad number discards all six, and the transform set earlier stays. This matrix is used
      // as stored, without the axes_ conversion.
      if (ok) material->mainTextureTransform = t;
    }
  }
  materials_[index] = material;
  return material;
}

// Joins a mesh's primitives into one vertex array with a submesh for each, still in the file's
// axes, and converts the whole at the end. On failure it returns null with `error` set and caches
// nothing.
std::shared_ptr<Mesh> AssetPackage::MeshAt(int index, std::string& error) const {
  const auto& m = *model_;
  if (index < 0 || static_cast<size_t>(index) >= m.meshes.size()) {
    error = "a node refers to a missing mesh";
    return nullptr;
  }
  auto it = meshes_.find(index);
  if (it != meshes_.end()) return it->second;
  const auto& g = m.meshes[static_cast<size_t>(index)];
  auto mesh = std::make_shared<Mesh>();
  mesh->name = g.name;
  std::vector<uint8_t> has_normal;  // per vertex: the file gave its normal
  bool skinned = false;
  for (const auto& p : g.primitives) {
    // Strips, fans, lines and points fail the whole mesh, not just their primitive.
    if (p.mode != TINYGLTF_MODE_TRIANGLES) {
      error = "mesh \"" + g.name + "\" is not made of triangles";
      return nullptr;
    }
    auto pos = p.attributes.find("POSITION");
    if (pos == p.attributes.end()) {
      error = "mesh \"" + g.name + "\" has no positions";
      return nullptr;
    }
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    std::vector<glm::u16vec4> joints;
    std::vector<Vec4> weights;
    if (!ReadGltfVectors(m, pos->second, false, positions, error)) return nullptr;
    if (auto n = p.attributes.find("NORMAL"); n != p.attributes.end())
      if (!ReadGltfVectors(m, n->second, false, normals, error)) return nullptr;
    // The set depends on the primitive's material, so primitives of one mesh may read different
    // sets; they all land in the mesh's single uvs array.
    const std::string uv_set = "TEXCOORD_" + std::to_string(UvSetOf(m, p.material));
    if (auto t = p.attributes.find(uv_set); t != p.attributes.end())
      if (!ReadGltfVectors(m, t->second, true, uvs, error)) return nullptr;
    auto j = p.attributes.find("JOINTS_0"), w = p.attributes.find("WEIGHTS_0");
    // Joints without weights, or weights without joints, are ignored and the primitive counts as
    // unskinned.
    if (j != p.attributes.end() && w != p.attributes.end()) {
      if (!ReadGltfJoints(m, j->second, joints, error) || !ReadGltfVectors(m, w->second, true, weights, error))
        return nullptr;
      if (joints.size() != positions.size() || weights.size() != positions.size()) {
        error = "mesh \"" + g.name + "\" has joints or weights for another number of vertices";
        return nullptr;
      }
      skinned = true;
    }
    std::vector<uint32_t> indices;
    if (p.indices >= 0) {
      if (!ReadGltfIndices(m, p.indices, positions.size(), indices, error)) return nullptr;
    } else {
      // Without indices, vertices are taken in threes and a remainder is dropped: 7 positions give
      // 6 indices.
      indices.resize(positions.size() - positions.size() % 3);
      for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint32_t>(i);
    }
    // Primitives sharing one vertex array stay shared; others are appended.
    uint32_t base = 0;
    // Compared with everything gathered so far, and before axes_ is applied, so both sides are the
    // file's raw values. A match leaves base at 0.
    bool shared = !mesh->positions.empty() && positions == mesh->positions;
    if (!shared) {
      base = static_cast<uint32_t>(mesh->positions.size());
      const size_t n = positions.size();
      mesh->positions.insert(mesh->positions.end(), positions.begin(), positions.end());
      const bool given = normals.size() == n;
      mesh->normals.resize(base + n, Vec3(0, 1, 0));
      if (given) std::copy(normals.begin(), normals.end(), mesh->normals.begin() + base);
      // resize fills only the new elements, so the flags of earlier primitives stay. Normals whose
      // count differs from the positions' count as not given.
      has_normal.resize(base + n, given ? 1 : 0);
      mesh->uvs.resize(base + n, Vec2(0, 0));
      if (uvs.size() == n) std::copy(uvs.begin(), uvs.end(), mesh->uvs.begin() + base);
      // Filled for unskinned primitives too, so that these arrays stay parallel to positions when
      // another primitive is skinned.
      mesh->jointIndices.resize(base + n, glm::u16vec4(0));
      mesh->jointWeights.resize(base + n, Vec4(0));
      for (size_t v = 0; v < joints.size(); ++v) {
        const float total = weights[v].x + weights[v].y + weights[v].z + weights[v].w;
        // Weights are meant to add up to 1; a vertex with none keeps its place.
        mesh->jointIndices[base + v] = joints[v];
        // Weights (2, 1, 1, 0) add up to 4 and become (0.5, 0.25, 0.25, 0). A zero, negative or
        // non-finite total gives zero weights instead of a bad division.
        mesh->jointWeights[base + v] = total > 0 && std::isfinite(total) ? weights[v] / total : Vec4(0);
      }
    }
    // Indices count from the primitive's own first vertex: appended after 100 vertices, its index
    // 3 becomes 103.
    for (uint32_t& i : indices) i += base;
    mesh->submeshes.push_back(std::move(indices));
  }
  if (!skinned) mesh->jointIndices.clear(), mesh->jointWeights.clear();
  for (Vec3& p : mesh->positions) p = axes_.Point(p);
  for (Vec3& n : mesh->normals) n = axes_.Point(n);
  for (Vec2& uv : mesh->uvs) uv = axes_.Uv(uv);
  // Mirroring axes would turn faces inside out, so (0, 1, 2) becomes (0, 2, 1). This has to come
  // before ComputeNormals, which works from the faces.
  if (axes_.flipsWinding())
    for (auto& s : mesh->submeshes)
      for (size_t i = 0; i + 2 < s.size(); i += 3) std::swap(s[i + 1], s[i + 2]);
  // Normals the file did not give are made from the faces; given ones stay.
  if (std::find(has_normal.begin(), has_normal.end(), 0) != has_normal.end()) {
    // The copy is taken after the axes conversion, so the normals put back below already match the
    // converted positions.
    std::vector<Vec3> given = mesh->normals;
    mesh->ComputeNormals();
    for (size_t v = 0; v < given.size(); ++v)
      if (has_normal[v]) mesh->normals[v] = given[v];
  }
  // Stored only once complete, so later calls get converted data and never convert it twice.
  meshes_[index] = mesh;
  return mesh;
}

}  // namespace platform
