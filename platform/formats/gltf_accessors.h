// Reading glTF accessors safely: every index, byte range and stride is
// checked before a byte is read, and values are turned into floats the way
// the format defines (normalized integers to 0 ... 1 or -1 ... 1). Also
// the two coordinate conventions a package can be in (see GltfAxes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/gtc/type_precision.hpp>

#include "platform/core/math.h"

namespace tinygltf {
class Model;
}

namespace platform {

size_t GltfComponentSize(int component_type);
size_t GltfElementCount(int type);  // 1 for SCALAR ... 4 for VEC4, 16 for MAT4

// The first byte of an accessor's data with its count and stride; null
// (with `error`) when any of it lies outside the file.
const uint8_t* GltfAccessorData(const tinygltf::Model& m, int index, size_t& count, size_t& stride,
                                size_t& elem_size, std::string& error);

// `n` floats per element. Floats are taken as they are; with
// `allow_normalized`, normalized integer arrays too (UVs, weights).
bool ReadGltfFloats(const tinygltf::Model& m, int index, int n, bool allow_normalized, std::vector<float>& out,
                    std::string& error);

template <class V>
bool ReadGltfVectors(const tinygltf::Model& m, int index, bool allow_normalized, std::vector<V>& out,
                     std::string& error) {
  constexpr int n = sizeof(V) / sizeof(float);
  std::vector<float> flat;
  if (!ReadGltfFloats(m, index, n, allow_normalized, flat, error)) return false;
  out.resize(flat.size() / n);
  for (size_t i = 0; i < out.size(); ++i)
    for (int k = 0; k < n; ++k) out[i][k] = flat[i * n + k];
  return true;
}

// Triangle indices, each checked against `vertex_count`.
bool ReadGltfIndices(const tinygltf::Model& m, int index, size_t vertex_count, std::vector<uint32_t>& out,
                     std::string& error);

// Four joint numbers per vertex (unsigned bytes or shorts).
bool ReadGltfJoints(const tinygltf::Model& m, int index, std::vector<glm::u16vec4>& out, std::string& error);

// A package written by this app keeps the engine's own conventions (left-
// handed, X right; texture rows counted from the bottom). Any other glTF
// file is right-handed with V counted from the top: it is mirrored in X and
// its V flipped on the way in, so that a model looks as its maker saw it.
struct GltfAxes {
  bool standard = true;

  Vec3 Point(Vec3 p) const { return standard ? Vec3(-p.x, p.y, p.z) : p; }
  Quat Rotation(Quat q) const { return standard ? Quat(q.w, q.x, -q.y, -q.z) : q; }
  Mat4 Matrix(const Mat4& m) const;
  Vec2 Uv(Vec2 uv) const { return standard ? Vec2(uv.x, 1 - uv.y) : uv; }
  // A UV transform given in the file's UV space, in the engine's.
  glm::mat3 UvTransform(const glm::mat3& t) const;
  bool flipsWinding() const { return standard; }
};

}  // namespace platform
