// Reading: every index and byte range of the file is checked before use.
// Writing: one buffer holds all arrays; pictures are embedded as they are
// encoded (PNG or JPG), never re-encoded by the glTF library.
#include "platform/formats/asset_package.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "platform/animation/animation_clip.h"
#include "platform/core/engine_core.h"
#include "platform/core/template.h"
#include "platform/formats/image_codec.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"

namespace platform {

namespace {

constexpr const char* kShaderExtra = "sculptora_shader";
constexpr const char* kTerrainExtra = "sculptora_terrain";
constexpr const char* kActiveExtra = "sculptora_active";
constexpr const char* kLoopExtra = "sculptora_loop";
constexpr int kMaxDepth = 64;

// ---- reading ----------------------------------------------------------------

bool NoFileExists(const std::string&, void*) { return false; }
std::string KeepPath(const std::string& p, void*) { return p; }
bool NoRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err) *err = "a package may not refer to the outside file \"" + path + "\"";
  return false;
}
bool NoWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err = "writing files is not allowed here";
  return false;
}

// Keeps pictures encoded; they are decoded on first use. Bytes from a
// buffer view are not taken here: the glTF library hands them over without
// checking that the view lies inside its buffer, so Parse copies them
// after checking. (Bytes of an embedded data URI are the library's own.)
bool KeepImageAsIs(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                   const unsigned char* bytes, int size, void*) {
  if (image->bufferView < 0 && bytes && size > 0) image->image.assign(bytes, bytes + size);
  image->as_is = true;
  return true;
}

bool KeepEncodedImage(const std::string*, const std::string*, const tinygltf::Image*, bool,
                      std::string*, void*) {
  return true;
}

size_t ComponentSize(int type) {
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

size_t ElementCount(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;
  }
}

// The bytes of an accessor, with its stride; null when out of range.
const uint8_t* AccessorData(const tinygltf::Model& m, int index, size_t& count, size_t& stride,
                            size_t& elem_size, std::string& error) {
  if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) {
    error = "an accessor index is out of range";
    return nullptr;
  }
  const auto& a = m.accessors[static_cast<size_t>(index)];
  size_t comp = ComponentSize(a.componentType), n = ElementCount(a.type);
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
  stride = view.byteStride ? view.byteStride : elem_size;
  count = a.count;
  size_t begin = view.byteOffset + a.byteOffset;
  if (stride < elem_size || view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) {
    error = "a buffer view lies outside its buffer";
    return nullptr;
  }
  if (count > 0) {
    size_t needed = a.byteOffset + stride * (count - 1) + elem_size;
    if (count > (1ull << 32) || needed > view.byteLength) {
      error = "an accessor reads past its buffer view";
      return nullptr;
    }
  }
  return buffer.data() + begin;
}

template <class V, int N>
bool ReadFloats(const tinygltf::Model& m, int index, std::vector<V>& out, std::string& error) {
  size_t count = 0, stride = 0, elem = 0;
  const uint8_t* p = AccessorData(m, index, count, stride, elem, error);
  if (!p) return false;
  const auto& a = m.accessors[static_cast<size_t>(index)];
  if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || ElementCount(a.type) != N) {
    error = "a vertex array is not of floats";
    return false;
  }
  out.resize(count);
  for (size_t i = 0; i < count; ++i) std::memcpy(&out[i], p + i * stride, sizeof(float) * N);
  return true;
}

bool ReadIndices(const tinygltf::Model& m, int index, size_t vertex_count,
                 std::vector<uint32_t>& out, std::string& error) {
  size_t count = 0, stride = 0, elem = 0;
  const uint8_t* p = AccessorData(m, index, count, stride, elem, error);
  if (!p) return false;
  int type = m.accessors[static_cast<size_t>(index)].componentType;
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = p + i * stride;
    uint32_t v = 0;
    if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
      v = e[0];
    } else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
      uint16_t s;
      std::memcpy(&s, e, 2);
      v = s;
    } else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
      std::memcpy(&v, e, 4);
    } else {
      error = "indices are not unsigned integers";
      return false;
    }
    if (v >= vertex_count) {
      error = "an index points past the vertices";
      return false;
    }
    out[i] = v;
  }
  if (out.size() % 3 != 0) {
    error = "a triangle list is not a multiple of three";
    return false;
  }
  return true;
}

Color ColorOf(const std::vector<double>& f) {
  if (f.size() != 4) return Color::White();
  return {static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]),
          static_cast<float>(f[3])};
}

// ---- writing ----------------------------------------------------------------

class Writer {
 public:
  Writer() {
    model_.buffers.emplace_back();
    model_.asset.version = "2.0";
    model_.asset.generator = "Sculptora";
  }

  int AddRoot(const GameObject& root, std::string& error) { return AddNode(root, 0, root.name(), error); }

  // One glTF animation of the clip's root; false (with `error`) when a
  // track names an object the package does not hold.
  bool AddClip(const AnimationClip& clip, std::string& error) {
    tinygltf::Animation a;
    a.name = clip.name;
    tinygltf::Value::Object extras;
    extras[kLoopExtra] = tinygltf::Value(clip.loop);
    a.extras = tinygltf::Value(extras);
    for (const TransformTrack& track : clip.tracks) {
      std::string key = track.path.empty() ? clip.root : clip.root + "/" + track.path;
      auto node = node_paths_.find(key);
      if (node == node_paths_.end()) {
        error = "the clip \"" + clip.name + "\" moves \"" + key + "\", which the package does not hold";
        return false;
      }
      auto add = [&](const std::vector<float>& times, const void* values, int type, const char* path) {
        if (times.empty()) return;
        auto [lo, hi] = std::minmax_element(times.begin(), times.end());
        tinygltf::AnimationSampler sampler;
        sampler.input = AddAccessor(times.data(), times.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                    TINYGLTF_TYPE_SCALAR, 0, {*lo}, {*hi});
        sampler.output = AddAccessor(values, times.size(), TINYGLTF_COMPONENT_TYPE_FLOAT, type, 0);
        sampler.interpolation = track.step ? "STEP" : "LINEAR";
        a.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        channel.sampler = static_cast<int>(a.samplers.size() - 1);
        channel.target_node = node->second;
        channel.target_path = path;
        a.channels.push_back(channel);
      };
      if (!track.position.empty()) add(track.position.times, track.position.values.data(), TINYGLTF_TYPE_VEC3, "translation");
      if (!track.rotation.empty()) {
        std::vector<float> xyzw;
        for (const Quat& q : track.rotation.values) xyzw.insert(xyzw.end(), {q.x, q.y, q.z, q.w});
        add(track.rotation.times, xyzw.data(), TINYGLTF_TYPE_VEC4, "rotation");
      }
      if (!track.scale.empty()) add(track.scale.times, track.scale.values.data(), TINYGLTF_TYPE_VEC3, "scale");
    }
    model_.animations.push_back(a);
    return true;
  }
  tinygltf::Model& model() { return model_; }

 private:
  std::vector<unsigned char>& data() { return model_.buffers[0].data; }

  int AddView(const void* bytes, size_t size, int target) {
    auto& d = data();
    while (d.size() % 4) d.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = d.size();
    view.byteLength = size;
    view.target = target;
    const auto* b = static_cast<const unsigned char*>(bytes);
    d.insert(d.end(), b, b + size);
    model_.bufferViews.push_back(view);
    return static_cast<int>(model_.bufferViews.size() - 1);
  }

  int AddAccessor(const void* bytes, size_t count, int component, int type, int target,
                  const std::vector<double>& min = {}, const std::vector<double>& max = {}) {
    size_t size = count * ComponentSize(component) * ElementCount(type);
    tinygltf::Accessor a;
    a.bufferView = AddView(bytes, size, target);
    a.componentType = component;
    a.type = type;
    a.count = count;
    a.minValues = min;
    a.maxValues = max;
    model_.accessors.push_back(a);
    return static_cast<int>(model_.accessors.size() - 1);
  }

  int AddTexture(const std::shared_ptr<Texture2D>& texture) {
    auto it = textures_.find(texture.get());
    if (it != textures_.end()) return it->second;
    bool opaque = true;
    const auto& px = texture->pixels();
    for (size_t i = 3; i < px.size() && opaque; i += 4) opaque = px[i] == 255;
    Bytes encoded = opaque ? EncodeJpeg(px.data(), texture->width(), texture->height(), 92)
                           : EncodePng(px.data(), texture->width(), texture->height(), 6);
    tinygltf::Image image;
    image.name = texture->name();
    image.mimeType = opaque ? "image/jpeg" : "image/png";
    image.bufferView = AddView(encoded.data(), encoded.size(), 0);
    model_.images.push_back(image);
    tinygltf::Texture t;
    t.source = static_cast<int>(model_.images.size() - 1);
    model_.textures.push_back(t);
    int index = static_cast<int>(model_.textures.size() - 1);
    textures_[texture.get()] = index;
    return index;
  }

  int AddMaterial(const Material* m) {
    tinygltf::Material g;
    if (m) {
      g.name = m->name;
      g.pbrMetallicRoughness.baseColorFactor = {m->color.r, m->color.g, m->color.b, m->color.a};
      if (m->mainTexture) g.pbrMetallicRoughness.baseColorTexture.index = AddTexture(m->mainTexture);
      tinygltf::Value::Object extras;
      extras[kShaderExtra] = tinygltf::Value(m->shader);
      g.extras = tinygltf::Value(extras);
    }
    model_.materials.push_back(g);
    return static_cast<int>(model_.materials.size() - 1);
  }

  int AddMesh(const MeshRenderer& r) {
    const Mesh& mesh = *r.mesh;
    tinygltf::Mesh g;
    g.name = mesh.name;
    Bounds b = mesh.bounds();
    int pos = AddAccessor(mesh.positions.data(), mesh.positions.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                          TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER,
                          {b.min.x, b.min.y, b.min.z}, {b.max.x, b.max.y, b.max.z});
    int nrm = -1, uv = -1;
    if (mesh.normals.size() == mesh.positions.size() && !mesh.normals.empty())
      nrm = AddAccessor(mesh.normals.data(), mesh.normals.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                        TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
    if (mesh.uvs.size() == mesh.positions.size() && !mesh.uvs.empty())
      uv = AddAccessor(mesh.uvs.data(), mesh.uvs.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                       TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER);
    for (size_t s = 0; s < mesh.submeshes.size(); ++s) {
      tinygltf::Primitive p;
      p.mode = TINYGLTF_MODE_TRIANGLES;
      p.attributes["POSITION"] = pos;
      if (nrm >= 0) p.attributes["NORMAL"] = nrm;
      if (uv >= 0) p.attributes["TEXCOORD_0"] = uv;
      const auto& idx = mesh.submeshes[s];
      p.indices = AddAccessor(idx.data(), idx.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                              TINYGLTF_TYPE_SCALAR, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      p.material = AddMaterial(s < r.materials.size() ? r.materials[s].get() : nullptr);
      g.primitives.push_back(p);
    }
    model_.meshes.push_back(g);
    return static_cast<int>(model_.meshes.size() - 1);
  }

  int AddNode(const GameObject& o, int depth, const std::string& path, std::string& error) {
    if (depth > kMaxDepth) {
      error = "the object tree is too deep";
      return -1;
    }
    tinygltf::Node node;
    node.name = o.name();
    const Transform& t = o.transform();
    Vec3 p = t.localPosition(), s = t.localScale();
    Quat q = t.localRotation();
    if (p != Vec3(0, 0, 0)) node.translation = {p.x, p.y, p.z};
    if (q != Quat(1, 0, 0, 0)) node.rotation = {q.x, q.y, q.z, q.w};
    if (s != Vec3(1, 1, 1)) node.scale = {s.x, s.y, s.z};
    tinygltf::Value::Object extras;
    if (!o.activeSelf()) extras[kActiveExtra] = tinygltf::Value(false);
    if (const auto* r = o.GetComponent<MeshRenderer>(); r && r->mesh) node.mesh = AddMesh(*r);
    if (const auto* terrain = o.GetComponent<Terrain>()) {
      tinygltf::Value::Object t_extra;
      t_extra["resolution"] = tinygltf::Value(terrain->resolution);
      t_extra["size"] = tinygltf::Value(tinygltf::Value::Array{
          tinygltf::Value(terrain->size.x), tinygltf::Value(terrain->size.y),
          tinygltf::Value(terrain->size.z)});
      t_extra["heights"] = tinygltf::Value(
          AddAccessor(terrain->heights.data(), terrain->heights.size(),
                      TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, 0));
      t_extra["material"] = tinygltf::Value(AddMaterial(terrain->material.get()));
      extras[kTerrainExtra] = tinygltf::Value(t_extra);
    }
    if (!extras.empty()) node.extras = tinygltf::Value(extras);
    model_.nodes.push_back(node);
    int index = static_cast<int>(model_.nodes.size() - 1);
    node_paths_.try_emplace(path, index);
    for (const auto& child : o.children()) {
      int c = AddNode(*child, depth + 1, path + "/" + child->name(), error);
      if (c < 0) return -1;
      model_.nodes[static_cast<size_t>(index)].children.push_back(c);
    }
    return index;
  }

  tinygltf::Model model_;
  std::map<const Texture2D*, int> textures_;
  std::map<std::string, int> node_paths_;  // "Root/child/…" to node
};

}  // namespace

AssetPackage::AssetPackage() : model_(std::make_unique<tinygltf::Model>()) {}
AssetPackage::~AssetPackage() = default;

std::shared_ptr<AssetPackage> AssetPackage::Parse(const Bytes& bytes, std::string& error) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "glTF", 4) != 0) {
    error = "not an asset package (no glTF binary header)";
    return nullptr;
  }
  std::shared_ptr<AssetPackage> package(new AssetPackage());
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({NoFileExists, KeepPath, NoRead, NoWrite, nullptr});
  loader.SetImageLoader(KeepImageAsIs, nullptr);
  std::string err, warn;
  if (!loader.LoadBinaryFromMemory(package->model_.get(), &err, &warn, bytes.data(),
                                   static_cast<unsigned int>(bytes.size()), "")) {
    error = "damaged asset package: " + (err.empty() ? std::string("unreadable") : err);
    return nullptr;
  }
  // The nodes must form trees: each node has at most one parent and a scene
  // root has none, so building an object visits every node at most once.
  const auto& m = *package->model_;
  std::vector<int> parents(m.nodes.size(), 0);
  package->parents_.assign(m.nodes.size(), -1);
  for (size_t n = 0; n < m.nodes.size(); ++n)
    for (int c : m.nodes[n].children) {
      if (c < 0 || static_cast<size_t>(c) >= m.nodes.size() || ++parents[static_cast<size_t>(c)] > 1 ||
          static_cast<size_t>(c) == n) {
        error = "damaged asset package: its nodes do not form trees";
        return nullptr;
      }
      package->parents_[static_cast<size_t>(c)] = static_cast<int>(n);
    }
  for (auto& image : package->model_->images) {
    if (image.bufferView < 0) continue;
    if (static_cast<size_t>(image.bufferView) >= m.bufferViews.size()) {
      error = "damaged asset package: a picture has no data";
      return nullptr;
    }
    const auto& view = m.bufferViews[static_cast<size_t>(image.bufferView)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= m.buffers.size() ||
        view.byteOffset > m.buffers[static_cast<size_t>(view.buffer)].data.size() ||
        view.byteLength > m.buffers[static_cast<size_t>(view.buffer)].data.size() - view.byteOffset) {
      error = "damaged asset package: a picture lies outside its buffer";
      return nullptr;
    }
    const auto& data = m.buffers[static_cast<size_t>(view.buffer)].data;
    image.image.assign(data.begin() + static_cast<std::ptrdiff_t>(view.byteOffset),
                       data.begin() + static_cast<std::ptrdiff_t>(view.byteOffset + view.byteLength));
  }
  for (const auto& scene : m.scenes)
    for (int n : scene.nodes)
      if (n < 0 || static_cast<size_t>(n) >= m.nodes.size() || parents[static_cast<size_t>(n)] != 0) {
        error = "damaged asset package: a scene root is missing or has a parent";
        return nullptr;
      }
  return package;
}

std::vector<std::string> AssetPackage::ObjectNames() const {
  std::vector<std::string> names;
  const auto& m = *model_;
  if (m.scenes.empty()) return names;
  size_t scene = m.defaultScene >= 0 && static_cast<size_t>(m.defaultScene) < m.scenes.size()
                     ? static_cast<size_t>(m.defaultScene) : 0;
  for (int n : m.scenes[scene].nodes)
    if (n >= 0 && static_cast<size_t>(n) < m.nodes.size()) names.push_back(m.nodes[static_cast<size_t>(n)].name);
  return names;
}

std::shared_ptr<Texture2D> AssetPackage::TextureAt(int index) const {
  const auto& m = *model_;
  if (index < 0 || static_cast<size_t>(index) >= m.textures.size()) return nullptr;
  auto it = textures_.find(index);
  if (it != textures_.end()) return it->second;
  std::shared_ptr<Texture2D> texture;
  int source = m.textures[static_cast<size_t>(index)].source;
  if (source >= 0 && static_cast<size_t>(source) < m.images.size()) {
    const auto& image = m.images[static_cast<size_t>(source)];
    DecodedImage decoded = DecodeImage(image.image.data(), image.image.size(), image.name);
    texture = decoded.texture;
  }
  textures_[index] = texture;
  return texture;
}

std::shared_ptr<Material> AssetPackage::MaterialAt(int index) const {
  const auto& m = *model_;
  auto material = std::make_shared<Material>();
  if (index < 0 || static_cast<size_t>(index) >= m.materials.size()) return material;
  auto it = materials_.find(index);
  if (it != materials_.end()) return it->second;
  const auto& g = m.materials[static_cast<size_t>(index)];
  material->name = g.name;
  material->color = ColorOf(g.pbrMetallicRoughness.baseColorFactor);
  material->mainTexture = TextureAt(g.pbrMetallicRoughness.baseColorTexture.index);
  if (g.extras.Has(kShaderExtra) && g.extras.Get(kShaderExtra).IsString())
    material->shader = g.extras.Get(kShaderExtra).Get<std::string>();
  materials_[index] = material;
  return material;
}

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
  for (const auto& p : g.primitives) {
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
    if (!ReadFloats<Vec3, 3>(m, pos->second, positions, error)) return nullptr;
    if (auto n = p.attributes.find("NORMAL"); n != p.attributes.end())
      if (!ReadFloats<Vec3, 3>(m, n->second, normals, error)) return nullptr;
    if (auto t = p.attributes.find("TEXCOORD_0"); t != p.attributes.end())
      if (!ReadFloats<Vec2, 2>(m, t->second, uvs, error)) return nullptr;
    std::vector<uint32_t> indices;
    if (p.indices >= 0) {
      if (!ReadIndices(m, p.indices, positions.size(), indices, error)) return nullptr;
    } else {
      indices.resize(positions.size() - positions.size() % 3);
      for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint32_t>(i);
    }
    // Primitives sharing one vertex array stay shared; others are appended.
    uint32_t base = 0;
    bool shared = !mesh->positions.empty() && positions == mesh->positions;
    if (!shared) {
      base = static_cast<uint32_t>(mesh->positions.size());
      mesh->positions.insert(mesh->positions.end(), positions.begin(), positions.end());
      if (normals.size() == positions.size()) mesh->normals.insert(mesh->normals.end(), normals.begin(), normals.end());
      if (uvs.size() == positions.size()) mesh->uvs.insert(mesh->uvs.end(), uvs.begin(), uvs.end());
    }
    for (uint32_t& i : indices) i += base;
    mesh->submeshes.push_back(std::move(indices));
  }
  if (mesh->normals.size() != mesh->positions.size()) mesh->ComputeNormals();
  if (mesh->uvs.size() != mesh->positions.size()) mesh->uvs.assign(mesh->positions.size(), Vec2(0, 0));
  meshes_[index] = mesh;
  return mesh;
}

bool AssetPackage::BuildNode(EngineCore& engine, int index, GameObject& into, int depth,
                             std::string& error) const {
  const auto& m = *model_;
  if (depth > kMaxDepth) {
    error = "the package's object tree is too deep";
    return false;
  }
  const auto& node = m.nodes[static_cast<size_t>(index)];
  Transform& t = into.transform();
  if (node.translation.size() == 3)
    t.SetLocalPosition({static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                        static_cast<float>(node.translation[2])});
  if (node.rotation.size() == 4)
    t.SetLocalRotation(Quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                            static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2])));
  if (node.scale.size() == 3)
    t.SetLocalScale({static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]),
                     static_cast<float>(node.scale[2])});
  if (node.extras.Has(kActiveExtra) && node.extras.Get(kActiveExtra).IsBool())
    into.SetActive(node.extras.Get(kActiveExtra).Get<bool>());
  if (node.mesh >= 0) {
    std::shared_ptr<Mesh> mesh = MeshAt(node.mesh, error);
    if (!mesh) return false;
    auto* renderer = into.AddComponent<MeshRenderer>();
    renderer->mesh = mesh;
    for (const auto& p : m.meshes[static_cast<size_t>(node.mesh)].primitives)
      renderer->materials.push_back(std::make_shared<Material>(*MaterialAt(p.material)));
  }
  if (node.extras.Has(kTerrainExtra)) {
    const auto& e = node.extras.Get(kTerrainExtra);
    auto* terrain = into.AddComponent<Terrain>();
    if (e.Get("resolution").IsInt()) terrain->resolution = e.Get("resolution").Get<int>();
    const auto& size = e.Get("size");
    if (size.IsArray() && size.ArrayLen() == 3)
      for (int i = 0; i < 3; ++i)
        if (size.Get(i).IsNumber()) terrain->size[i] = static_cast<float>(size.Get(i).GetNumberAsDouble());
    if (e.Get("heights").IsInt()) {
      size_t count = 0, stride = 0, elem = 0;
      int accessor = e.Get("heights").Get<int>();
      const uint8_t* p = AccessorData(m, accessor, count, stride, elem, error);
      if (!p || m.accessors[static_cast<size_t>(accessor)].componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
        return false;
      terrain->heights.resize(count);
      for (size_t i = 0; i < count; ++i) std::memcpy(&terrain->heights[i], p + i * stride, 4);
    }
    long long r = terrain->resolution;
    if (r < 2 || r > 4097 || static_cast<long long>(terrain->heights.size()) != r * r) {
      error = "a terrain's heights do not match its resolution";
      return false;
    }
    if (e.Get("material").IsInt())
      terrain->material = std::make_shared<Material>(*MaterialAt(e.Get("material").Get<int>()));
  }
  for (int child : node.children) {
    if (child < 0 || static_cast<size_t>(child) >= m.nodes.size() || child == index) {
      error = "a node refers to a missing child";
      return false;
    }
    GameObject* c = engine.CreateObject(m.nodes[static_cast<size_t>(child)].name, &into);
    if (!BuildNode(engine, child, *c, depth + 1, error)) return false;
  }
  return true;
}

std::shared_ptr<Template> AssetPackage::LoadObject(EngineCore& engine, const std::string& name,
                                                   std::string& error) const {
  const auto& m = *model_;
  int found = -1;
  if (!m.scenes.empty()) {
    size_t scene = m.defaultScene >= 0 && static_cast<size_t>(m.defaultScene) < m.scenes.size()
                       ? static_cast<size_t>(m.defaultScene) : 0;
    for (int n : m.scenes[scene].nodes)
      if (n >= 0 && static_cast<size_t>(n) < m.nodes.size() && m.nodes[static_cast<size_t>(n)].name == name) {
        found = n;
        break;
      }
  }
  if (found < 0) {
    error = "the package has no object named \"" + name + "\"";
    return nullptr;
  }
  std::unique_ptr<GameObject> root = engine.CreatePrototype(name);
  if (!BuildNode(engine, found, *root, 0, error)) return nullptr;
  return std::make_shared<Template>(std::move(root));
}

namespace {

// Key values of a sampler: one per key, or the middle of each
// (in-tangent, value, out-tangent) triple of a cubic spline.
template <class V, int N>
bool ReadKeyValues(const tinygltf::Model& m, const tinygltf::AnimationSampler& s, size_t keys,
                   std::vector<V>& out, std::string& error) {
  std::vector<V> raw;
  if (!ReadFloats<V, N>(m, s.output, raw, error)) return false;
  const bool cubic = s.interpolation == "CUBICSPLINE";
  if (raw.size() != keys * (cubic ? 3 : 1)) {
    error = "an animation has a different number of keys and values";
    return false;
  }
  if (!cubic) {
    out = std::move(raw);
    return true;
  }
  out.resize(keys);
  for (size_t i = 0; i < keys; ++i) out[i] = raw[i * 3 + 1];
  return true;
}

struct Xyzw {
  float x, y, z, w;
};

}  // namespace

std::vector<std::shared_ptr<AnimationClip>> AssetPackage::Animations(std::string& error) const {
  const auto& m = *model_;
  std::vector<std::shared_ptr<AnimationClip>> clips;
  auto fail = [&](const std::string& why) {
    error = "damaged animation: " + why;
    clips.clear();
    return clips;
  };
  for (const auto& a : m.animations) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = a.name;
    if (a.extras.IsObject() && a.extras.Has(kLoopExtra) && a.extras.Get(kLoopExtra).IsBool())
      clip->loop = a.extras.Get(kLoopExtra).Get<bool>();
    int root = -1;
    for (const auto& channel : a.channels) {
      if (channel.target_path == "weights") continue;  // morph weights are not animated here
      if (channel.target_node < 0 || static_cast<size_t>(channel.target_node) >= m.nodes.size())
        return fail("a channel moves no node");
      if (channel.sampler < 0 || static_cast<size_t>(channel.sampler) >= a.samplers.size())
        return fail("a channel has no sampler");
      const auto& sampler = a.samplers[static_cast<size_t>(channel.sampler)];
      // The node's path from the top of its tree.
      std::string path;
      int top = channel.target_node;
      for (int depth = 0; parents_[static_cast<size_t>(top)] >= 0; ++depth) {
        if (depth > kMaxDepth) return fail("its nodes are nested too deep");
        path = path.empty() ? m.nodes[static_cast<size_t>(top)].name
                            : m.nodes[static_cast<size_t>(top)].name + "/" + path;
        top = parents_[static_cast<size_t>(top)];
      }
      if (root >= 0 && top != root) return fail("one animation moves two objects");
      root = top;
      std::vector<float> times;
      std::string why;
      if (!ReadFloats<float, 1>(m, sampler.input, times, why)) return fail(why);
      for (size_t i = 1; i < times.size(); ++i)
        if (!(times[i] >= times[i - 1])) return fail("its key times go backwards");
      if (times.empty() || !std::isfinite(times.front()) || !std::isfinite(times.back()))
        return fail("a sampler has no usable key times");
      TransformTrack& track = clip->Track(path);
      track.step = sampler.interpolation == "STEP";
      if (channel.target_path == "translation" || channel.target_path == "scale") {
        std::vector<Vec3> values;
        if (!ReadKeyValues<Vec3, 3>(m, sampler, times.size(), values, why)) return fail(why);
        auto& keys = channel.target_path == "scale" ? track.scale : track.position;
        keys.times = times;
        keys.values = std::move(values);
      } else if (channel.target_path == "rotation") {
        std::vector<Xyzw> values;
        if (!ReadKeyValues<Xyzw, 4>(m, sampler, times.size(), values, why)) return fail(why);
        track.rotation.times = times;
        for (const Xyzw& q : values) {
          Quat r(q.w, q.x, q.y, q.z);
          float length = glm::length(r);
          track.rotation.values.push_back(length > 1e-6f && std::isfinite(length) ? r / length : Quat(1, 0, 0, 0));
        }
      } else {
        return fail("a channel moves \"" + channel.target_path + "\"");
      }
    }
    if (root >= 0) clip->root = m.nodes[static_cast<size_t>(root)].name;
    clips.push_back(std::move(clip));
  }
  return clips;
}

Bytes AssetPackage::Save(const std::vector<const GameObject*>& roots, std::string& error,
                         const std::vector<const AnimationClip*>& clips) {
  Writer writer;
  tinygltf::Scene scene;
  for (const GameObject* root : roots) {
    int n = writer.AddRoot(*root, error);
    if (n < 0) return {};
    scene.nodes.push_back(n);
  }
  for (const AnimationClip* clip : clips)
    if (clip && !writer.AddClip(*clip, error)) return {};
  tinygltf::Model& model = writer.model();
  model.scenes.push_back(scene);
  model.defaultScene = 0;
  if (model.buffers[0].data.empty()) model.buffers.clear();
  tinygltf::TinyGLTF gltf;
  gltf.SetImageWriter(KeepEncodedImage, nullptr);
  gltf.SetFsCallbacks({NoFileExists, KeepPath, NoRead, NoWrite, nullptr});
  std::ostringstream out;
  if (!gltf.WriteGltfSceneToStream(&model, out, false, true)) {
    error = "the package could not be written";
    return {};
  }
  std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

}  // namespace platform
