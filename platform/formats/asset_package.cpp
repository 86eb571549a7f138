// Reading packages: the file's header first (version, required
// extensions), then the glTF library with file access turned off, then
// checks that the nodes form trees; objects are built from nodes on demand.
// Every index and byte range of the file is checked before use. Meshes,
// materials and pictures: package_surfaces.cpp; animations:
// package_animations.cpp; writing: gltf_writer.cpp.
#include "platform/formats/asset_package.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <set>

#include "platform/core/engine_core.h"
#include "platform/core/json_reader.h"
#include "platform/core/template.h"
#include "platform/formats/gltf_header.h"
#include "platform/formats/package_extras.h"
#include "platform/resource/mesh.h"
#include "platform/resource/object_notes.h"

namespace platform {

namespace {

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

bool Finite(const std::vector<double>& values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

// What one LoadObject builds: the object of each node, and the skinned
// renderers whose joints are bound once the whole tree is there.
struct AssetPackage::Build {
  EngineCore& engine;
  Logger& log;
  std::map<int, GameObject*> objects;
  std::vector<std::pair<int, MeshRenderer*>> skinned;
};

AssetPackage::AssetPackage() : model_(std::make_unique<tinygltf::Model>()) {}
AssetPackage::~AssetPackage() = default;

std::shared_ptr<AssetPackage> AssetPackage::Parse(const Bytes& bytes, std::string& error) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "glTF", 4) != 0) {
    error = "not an asset package (no glTF binary header)";
    return nullptr;
  }
  // The package's JSON goes to the glTF reader only when it is nested no
  // deeper than the platform's limit: that reader copies nested values
  // recursively, and unbounded nesting would take its stack.
  uint32_t json_length = 0, json_type = 0;
  if (bytes.size() >= 20) {
    std::memcpy(&json_length, bytes.data() + 12, 4);
    std::memcpy(&json_type, bytes.data() + 16, 4);
  }
  if (json_type == 0x4E4F534A && json_length <= bytes.size() - 20) {  // "JSON"
    std::string depth_error;
    std::string_view json(reinterpret_cast<const char*>(bytes.data()) + 20, json_length);
    if (!JsonWithinDepth(json, kJsonMaxDepth, depth_error)) {
      error = "damaged asset package: its JSON is " + depth_error;
      return nullptr;
    }
  }
  // Refuse what this app cannot read by its reason, before the full reader
  // trips over a compressed mesh or an older layout.
  GltfHeader header;
  const bool header_read = ReadGltfHeader(bytes, header);
  if (header_read) {
    std::string reason = UnreadableGltfReason(header);
    if (!reason.empty()) {
      error = reason;
      return nullptr;
    }
  }
  std::shared_ptr<AssetPackage> package(new AssetPackage());
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({NoFileExists, KeepPath, NoRead, NoWrite, nullptr});
  loader.SetImageLoader(KeepImageAsIs, nullptr);
  std::string err, warn;
  if (!loader.LoadBinaryFromMemory(package->model_.get(), &err, &warn, bytes.data(),
                                   static_cast<unsigned int>(bytes.size()), "")) {
    // The library's first complaint may stem from an extension it cannot read.
    error = "damaged asset package: " + (err.empty() ? std::string("unreadable") : err) +
            (header_read ? UnreadExtensionsClause(header) : std::string());
    return nullptr;
  }
  const auto& m = *package->model_;
  {
    // The header as the full reader saw it, in case the first look could not read it.
    GltfHeader seen{2, m.asset.version, m.asset.minVersion, m.asset.generator, m.extensionsRequired, m.extensionsUsed};
    std::string reason = UnreadableGltfReason(seen);
    if (!reason.empty()) {
      error = reason;
      return nullptr;
    }
  }
  package->axes_.standard = m.asset.generator != kOwnGenerator;
  if (header_read) package->unread_extensions_ = UnreadExtensionsClause(header);
  // The nodes must form trees: each node has at most one parent and a scene
  // root has none, so building an object visits every node at most once.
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
  // Tracks and roots are found by name, so every node needs one of its own:
  // an unnamed node is called after its index ("node12"), kept clear of
  // the names the file does use.
  std::set<std::string> taken;
  for (const auto& node : m.nodes)
    if (!node.name.empty()) taken.insert(node.name);
  package->names_.resize(m.nodes.size());
  for (size_t n = 0; n < m.nodes.size(); ++n) {
    std::string name = m.nodes[n].name;
    if (name.empty()) {
      name = "node" + std::to_string(n);
      while (taken.count(name)) name += "_";
      taken.insert(name);
    }
    package->names_[n] = std::move(name);
  }
  return package;
}

int AssetPackage::DefaultScene() const {
  const auto& m = *model_;
  if (m.scenes.empty()) return -1;
  return m.defaultScene >= 0 && static_cast<size_t>(m.defaultScene) < m.scenes.size() ? m.defaultScene : 0;
}

std::vector<std::string> AssetPackage::ObjectNames() const {
  std::vector<std::string> names;
  const int scene = DefaultScene();
  if (scene < 0) return names;
  for (int n : model_->scenes[static_cast<size_t>(scene)].nodes) names.push_back(names_[static_cast<size_t>(n)]);
  return names;
}

void AssetPackage::SetTransform(Build& build, int index, GameObject& into) const {
  const auto& node = model_->nodes[static_cast<size_t>(index)];
  const std::string& name = names_[static_cast<size_t>(index)];
  Transform& t = into.transform();
  if (!Finite(node.matrix) || !Finite(node.translation) || !Finite(node.rotation) || !Finite(node.scale)) {
    build.log.Warning("Asset package: node \"" + name + "\" has a transform that is not a number; it is left in place");
    return;
  }
  if (node.matrix.size() == 16) {
    Mat4 matrix;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) matrix[c][r] = static_cast<float>(node.matrix[static_cast<size_t>(c * 4 + r)]);
    Vec3 position, scale;
    Quat rotation;
    if (!math::Decompose(axes_.Matrix(matrix), position, rotation, scale))
      build.log.Warning("Asset package: the matrix of node \"" + name +
                        "\" has shear; it is shown with its closest rotation and scale");
    t.SetLocalPosition(position);
    t.SetLocalRotation(rotation);
    t.SetLocalScale(scale);
    return;
  }
  if (node.translation.size() == 3)
    t.SetLocalPosition(axes_.Point({static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                                    static_cast<float>(node.translation[2])}));
  if (node.rotation.size() == 4)
    t.SetLocalRotation(axes_.Rotation(Quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                                           static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]))));
  if (node.scale.size() == 3)
    t.SetLocalScale({static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]),
                     static_cast<float>(node.scale[2])});
}

namespace {

// Texts only, each of a bounded size; anything else is left out with a warning.
void ReadNotes(const tinygltf::Value& extra, GameObject& into, Logger& log) {
  if (!extra.IsObject() || extra.Keys().size() > kMaxNotesPerNode) {
    log.Warning("Package: the notes of \"" + into.name() +
                "\" are not an object of a few texts; not read");
    return;
  }
  ObjectNotes* notes = nullptr;
  for (const std::string& key : extra.Keys()) {
    const tinygltf::Value& v = extra.Get(key);
    if (!v.IsString() || v.Get<std::string>().size() > kMaxNoteBytes) {
      log.Warning("Package: the note \"" + key.substr(0, 64) + "\" of \"" + into.name() +
                  "\" is not a short text; not read");
      continue;
    }
    if (!notes) notes = into.AddComponent<ObjectNotes>();
    notes->notes[key] = v.Get<std::string>();
  }
}

}  // namespace

bool AssetPackage::BuildNode(Build& build, int index, GameObject& into, int depth, std::string& error) const {
  const auto& m = *model_;
  if (depth > kMaxPackageDepth) {
    error = "the package's object tree is too deep";
    return false;
  }
  const auto& node = m.nodes[static_cast<size_t>(index)];
  build.objects[index] = &into;
  SetTransform(build, index, into);
  if (node.extras.Has(kActiveExtra) && node.extras.Get(kActiveExtra).IsBool())
    into.SetActive(node.extras.Get(kActiveExtra).Get<bool>());
  if (node.extras.Has(kNotesExtra)) ReadNotes(node.extras.Get(kNotesExtra), into, build.log);
  if (node.mesh >= 0) {
    std::shared_ptr<Mesh> mesh = MeshAt(node.mesh, error);
    if (!mesh) return false;
    auto* renderer = into.AddComponent<MeshRenderer>();
    renderer->mesh = mesh;
    for (const auto& p : m.meshes[static_cast<size_t>(node.mesh)].primitives)
      renderer->materials.push_back(std::make_shared<Material>(*MaterialAt(p.material, build.log)));
    if (node.skin >= 0 && mesh->hasSkin()) build.skinned.push_back({index, renderer});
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
      const uint8_t* p = GltfAccessorData(m, accessor, count, stride, elem, error);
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
      terrain->material = std::make_shared<Material>(*MaterialAt(e.Get("material").Get<int>(), build.log));
  }
  for (int child : node.children) {
    if (child < 0 || static_cast<size_t>(child) >= m.nodes.size() || child == index) {
      error = "a node refers to a missing child";
      return false;
    }
    GameObject* c = build.engine.CreateObject(names_[static_cast<size_t>(child)], &into);
    if (!BuildNode(build, child, *c, depth + 1, error)) return false;
  }
  return true;
}

bool AssetPackage::BindSkins(Build& build, std::string& error) const {
  const auto& m = *model_;
  for (auto& [index, renderer] : build.skinned) {
    const auto& node = m.nodes[static_cast<size_t>(index)];
    const std::string& name = names_[static_cast<size_t>(index)];
    if (static_cast<size_t>(node.skin) >= m.skins.size()) {
      error = "node \"" + name + "\" refers to a missing skin";
      return false;
    }
    const auto& skin = m.skins[static_cast<size_t>(node.skin)];
    if (skin.joints.empty() || skin.joints.size() > static_cast<size_t>(kMaxSkinJoints)) {
      error = "the skin of \"" + name + "\" has " + std::to_string(skin.joints.size()) + " joints (1 to " +
              std::to_string(kMaxSkinJoints) + " are read)";
      return false;
    }
    uint16_t highest = 0;
    for (const auto& j : renderer->mesh->jointIndices) highest = std::max({highest, j[0], j[1], j[2], j[3]});
    if (highest >= skin.joints.size()) {
      error = "the mesh of \"" + name + "\" names joint " + std::to_string(highest) + " but its skin has " +
              std::to_string(skin.joints.size());
      return false;
    }
    std::vector<Mat4> bind(skin.joints.size(), Mat4(1.0f));
    if (skin.inverseBindMatrices >= 0) {
      std::vector<float> values;
      if (!ReadGltfFloats(m, skin.inverseBindMatrices, 16, false, values, error)) return false;
      if (values.size() != bind.size() * 16) {
        error = "the skin of \"" + name + "\" has a different number of joints and bind matrices";
        return false;
      }
      for (size_t j = 0; j < bind.size(); ++j) {
        std::memcpy(&bind[j][0][0], &values[j * 16], sizeof(float) * 16);
        bind[j] = axes_.Matrix(bind[j]);
      }
    }
    size_t outside = 0;
    renderer->joints.assign(skin.joints.size(), nullptr);
    for (size_t j = 0; j < skin.joints.size(); ++j) {
      auto it = build.objects.find(skin.joints[j]);
      if (it == build.objects.end()) {
        ++outside;  // a node of another object, or none: that joint stays in its bind pose
        continue;
      }
      renderer->joints[j] = it->second;
    }
    if (outside > 0)
      build.log.Warning("Asset package: " + std::to_string(outside) + " joint(s) of the skin of \"" + name +
                        "\" are not in the object loaded; they keep their bind pose");
    renderer->inverseBindMatrices = std::move(bind);
  }
  return true;
}

std::shared_ptr<Template> AssetPackage::LoadObject(EngineCore& engine, const std::string& name,
                                                   std::string& error) const {
  const auto& m = *model_;
  int found = -1;
  const int scene = DefaultScene();
  if (scene >= 0)
    for (int n : m.scenes[static_cast<size_t>(scene)].nodes)
      if (names_[static_cast<size_t>(n)] == name) {
        found = n;
        break;
      }
  if (found < 0) {
    error = "the package has no object named \"" + name + "\"";
    return nullptr;
  }
  Build build{engine, engine.log(), {}, {}};
  std::unique_ptr<GameObject> root = engine.CreatePrototype(name);
  if (!BuildNode(build, found, *root, 0, error) || !BindSkins(build, error)) {
    error += unread_extensions_;
    return nullptr;
  }
  return std::make_shared<Template>(std::move(root));
}

}  // namespace platform
