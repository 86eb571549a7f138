/*
 * Turns an accessor index into checked memory and then into plain arrays. GltfAccessorData follows
 * the chain from accessor to buffer view to buffer; the float, index and joint readers call it
 * first, check the element type they need, and then step through the data by its stride. When a
 * reader returns false, `error` holds the reason and `out` may be partly filled, so it must not be
 * used. The GltfAxes methods at the end carry whole matrices from the file's conventions to the
 * engine's.
 */
#include "platform/formats/gltf_accessors.h"

#include <tiny_gltf.h>

#include <cstring>

namespace platform {

size_t GltfComponentSize(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

size_t GltfElementCount(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT4: return 16;
    // MAT2 and MAT3 end here too, so GltfAccessorData refuses them.
    default: return 0;
  }
}

const uint8_t* GltfAccessorData(const tinygltf::Model& m, int index, size_t& count, size_t& stride,
                                size_t& elem_size, std::string& error) {
  if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) {
    error = "an accessor index is out of range";
    return nullptr;
  }
  const auto& a = m.accessors[static_cast<size_t>(index)];
  size_t comp = GltfComponentSize(a.componentType), n = GltfElementCount(a.type);
  // Zero from either size function means a type not handled here. A sparse accessor keeps
  // replacement values in a separate list, which one pointer and stride cannot describe.
  if (comp == 0 || n == 0 || a.sparse.isSparse) {
    error = "an accessor has an unsupported layout";
    return nullptr;
  }
  if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= m.bufferViews.size()) {
    error = "an accessor has no data";
    return nullptr;
  }
  const auto& view = m.bufferViews[static_cast<size_t>(a.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= m.buffers.size()) {
    error = "a buffer view points at no buffer";
    return nullptr;
  }
  const auto& buffer = m.buffers[static_cast<size_t>(view.buffer)].data;
  elem_size = comp * n;
  // A stride of 0 means tightly packed: a VEC3 of floats then steps by 3 * 4 = 12 bytes.
  stride = view.byteStride ? view.byteStride : elem_size;
  count = a.count;
  size_t begin = view.byteOffset + a.byteOffset;
  // The offset is compared before it is subtracted; with unsigned sizes, the other order could
  // wrap to a huge remainder.
  if (stride < elem_size || view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) {
    error = "a buffer view lies outside its buffer";
    return nullptr;
  }
  if (count > 0) {
    // The last element needs only its own bytes, not a full stride: three 12-byte elements at
    // stride 16 need 16 * 2 + 12 = 44 bytes, not 48. An empty accessor has no last element, and
    // count - 1 would wrap, hence the outer test.
    if (count > (1ull << 32) || a.byteOffset > view.byteLength ||
        stride * (count - 1) + elem_size > view.byteLength - a.byteOffset) {
      error = "an accessor reads past its buffer view";
      return nullptr;
    }
  }
  return buffer.data() + begin;
}

namespace {

template <class T>
T Load(const uint8_t* p) {
  // Copied rather than cast, because a file offset need not be aligned for T.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A normalized integer as the format defines it.
float Normalized(const uint8_t* p, int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0] / 255.0f;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return Load<uint16_t>(p) / 65535.0f;
    // Signed types have one more negative value than positive: -128 / 127 is about -1.008, so the
    // clamp makes both -128 and -127 give -1.
    case TINYGLTF_COMPONENT_TYPE_BYTE: return std::max(static_cast<int8_t>(p[0]) / 127.0f, -1.0f);
    case TINYGLTF_COMPONENT_TYPE_SHORT: return std::max(Load<int16_t>(p) / 32767.0f, -1.0f);
    default: return 0;
  }
}

}  // namespace

// Packs the elements without the gaps a stride may leave, so `out` holds exactly count * n floats;
// ReadGltfVectors relies on that to regroup them.
bool ReadGltfFloats(const tinygltf::Model& m, int index, int n, bool allow_normalized, std::vector<float>& out,
                    std::string& error) {
  size_t count = 0, stride = 0, elem = 0;
  const uint8_t* p = GltfAccessorData(m, index, count, stride, elem, error);
  if (!p) return false;
  const auto& a = m.accessors[static_cast<size_t>(index)];
  if (GltfElementCount(a.type) != static_cast<size_t>(n)) {
    error = "a vertex array has the wrong number of values per element";
    return false;
  }
  const bool floats = a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
  // 32-bit integers are refused even when marked normalized, since Normalized has no case for them
  // and would turn each into 0.
  if (!floats && !(allow_normalized && a.normalized && a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT &&
                   a.componentType != TINYGLTF_COMPONENT_TYPE_INT)) {
    error = "a vertex array is not of floats";
    return false;
  }
  const size_t comp = GltfComponentSize(a.componentType);
  out.resize(count * static_cast<size_t>(n));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = p + i * stride;
    if (floats) {
      std::memcpy(&out[i * n], e, sizeof(float) * n);
    } else {
      for (int k = 0; k < n; ++k) out[i * n + k] = Normalized(e + k * comp, a.componentType);
    }
  }
  return true;
}

bool ReadGltfIndices(const tinygltf::Model& m, int index, size_t vertex_count, std::vector<uint32_t>& out,
                     std::string& error) {
  size_t count = 0, stride = 0, elem = 0;
  const uint8_t* p = GltfAccessorData(m, index, count, stride, elem, error);
  if (!p) return false;
  const auto& a = m.accessors[static_cast<size_t>(index)];
  if (a.type != TINYGLTF_TYPE_SCALAR) {
    error = "indices are not single numbers";
    return false;
  }
  const int type = a.componentType;
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = p + i * stride;
    uint32_t v = 0;
    if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
      v = e[0];
    } else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
      v = Load<uint16_t>(e);
    } else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
      v = Load<uint32_t>(e);
    } else {
      error = "indices are not unsigned integers";
      return false;
    }
    // With 4 vertices, index 3 is the last one accepted. Callers can then index their vertex
    // arrays without checking again.
    if (v >= vertex_count) {
      error = "an index points past the vertices";
      return false;
    }
    out[i] = v;
  }
  // An empty list passes, as 0 is a multiple of three.
  if (out.size() % 3 != 0) {
    error = "a triangle list is not a multiple of three";
    return false;
  }
  return true;
}

// The numbers are not compared with a skin's joint count, which this function is not given.
bool ReadGltfJoints(const tinygltf::Model& m, int index, std::vector<glm::u16vec4>& out, std::string& error) {
  size_t count = 0, stride = 0, elem = 0;
  const uint8_t* p = GltfAccessorData(m, index, count, stride, elem, error);
  if (!p) return false;
  const auto& a = m.accessors[static_cast<size_t>(index)];
  if (a.type != TINYGLTF_TYPE_VEC4 || (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                       a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)) {
    error = "joint numbers are not four unsigned bytes or shorts";
    return false;
  }
  const bool bytes = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = p + i * stride;
    // The third joint (k = 2) sits at byte 2 of the element when stored as bytes, at byte 4 when
    // stored as shorts.
    for (int k = 0; k < 4; ++k) out[i][k] = bytes ? e[k] : Load<uint16_t>(e + 2 * k);
  }
  return true;
}

Mat4 GltfAxes::Matrix(const Mat4& m) const {
  if (!standard) return m;
  // S * m * S with S the mirror in X.
  Mat4 r = m;
  // Only entries in the first row or first column, but not both, change sign; the corner is
  // negated twice and keeps its own. The translation's x is r[3][0] (column, then row), so an
  // offset of 5 becomes -5, in step with Point.
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row)
      if ((c == 0) != (row == 0)) r[c][row] = -r[c][row];
  return r;
}

glm::mat3 GltfAxes::UvTransform(const glm::mat3& t) const {
  if (!standard) return t;
  // F * t * F with F the V flip (u, v) -> (u, 1 - v), which is its own inverse.
  const glm::mat3 flip(1, 0, 0, 0, -1, 0, 0, 1, 1);
  return flip * t * flip;
}

}  // namespace platform
