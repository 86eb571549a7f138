// Writing packages: one buffer holds all arrays; pictures are embedded as
// they are encoded (PNG or JPG), never re-encoded by the glTF library.
// Packages are written in the engine's own conventions and say so by their
// generator, so that reading them back changes nothing (see GltfAxes).
#include <tiny_gltf.h>

#include <algorithm>
#include <sstream>

#include "platform/animation/animation_clip.h"
#include "platform/formats/asset_package.h"
#include "platform/formats/gltf_accessors.h"
#include "platform/formats/image_codec.h"
#include "platform/formats/package_extras.h"
#include "platform/resource/mesh.h"
#include "platform/resource/object_notes.h"
#include "platform/resource/texture.h"

namespace platform {

namespace {

// These four callbacks stand in for file access when Save hands the model to the glTF library. The
// package goes to a memory stream, so a lookup finds nothing, paths stay as they are, and a read
// or write is refused with a message.
bool NoFileExists(const std::string&, void*) { return false; }
std::string KeepPath(const std::string& p, void*) { return p; }
bool NoRead(std::vector<unsigned char>*, std::string* err, const std::string&, void*) {
  if (err) *err = "reading files is not allowed here";
  return false;
}
bool NoWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err = "writing files is not allowed here";
  return false;
}

// Reports success without encoding or storing anything, because AddTexture has already put the
// encoded bytes into a buffer view.
bool KeepEncodedImage(const std::string*, const std::string*, const tinygltf::Image*, bool,
                      std::string*, void*) {
  return true;
}

// Builds the model in memory, with indices into the model's lists as the links between its parts.
// Call AddRoot for every root first: it fills the node maps and the list of skinned renderers that
// AddSkins and AddClip depend on. After an error the model is left partly filled, so it must be
// dropped, as Save does.
class Writer {
 public:
  Writer() {
    // The one buffer has to exist before anything is added, since data() indexes it without a
    // check.
    model_.buffers.emplace_back();
    model_.asset.version = "2.0";
    model_.asset.generator = kOwnGenerator;
  }

  int AddRoot(const GameObject& root, std::string& error) { return AddNode(root, 0, root.name(), error); }

  // The skins of the skinned renderers written so far; their joints must be
  // objects of the package.
  bool AddSkins(std::string& error) {
    // Done after all roots are in, because a joint may lie later in the tree than its renderer, or
    // under another root.
    for (const auto& [node, renderer] : skinned_) {
      tinygltf::Skin skin;
      for (const auto& joint : renderer->joints) {
        // A null joint is treated like one outside the package: both end the save with an error.
        auto it = joint ? node_of_.find(joint.get()) : node_of_.end();
        if (it == node_of_.end()) {
          error = "the skin of \"" + renderer->gameObject().name() + "\" has a joint that the package does not hold";
          return false;
        }
        skin.joints.push_back(it->second);
      }
      // Each joint gets exactly one matrix. With three joints and two stored matrices the third
      // stays identity; surplus matrices are ignored.
      std::vector<Mat4> bind(renderer->joints.size(), Mat4(1.0f));
      for (size_t i = 0; i < bind.size() && i < renderer->inverseBindMatrices.size(); ++i)
        bind[i] = renderer->inverseBindMatrices[i];
      skin.inverseBindMatrices =
          AddAccessor(bind.data(), bind.size(), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, 0);
      model_.skins.push_back(skin);
      model_.nodes[static_cast<size_t>(node)].skin = static_cast<int>(model_.skins.size() - 1);
    }
    return true;
  }

  // One glTF animation of the clip's root; false (with `error`) when a
  // track names an object the package does not hold.
  bool AddClip(const AnimationClip& clip, std::string& error) {
    // Filled locally and appended only at the end, so a clip that fails adds no animation to the
    // model.
    tinygltf::Animation a;
    a.name = clip.name;
    tinygltf::Value::Object extras;
    extras[kLoopExtra] = tinygltf::Value(clip.loop);
    a.extras = tinygltf::Value(extras);
    for (const TransformTrack& track : clip.tracks) {
      // Builds the same kind of path that AddNode records. Root "Hero" and track path "Hips/Spine"
      // give "Hero/Hips/Spine"; an empty track path means the root itself, "Hero".
      std::string key = track.path.empty() ? clip.root : clip.root + "/" + track.path;
      auto node = node_paths_.find(key);
      if (node == node_paths_.end()) {
        error = "the clip \"" + clip.name + "\" moves \"" + key + "\", which the package does not hold";
        return false;
      }
      // Writes one sampler and the channel that points to it. The element count comes from the
      // times alone, so `values` must hold at least as many elements as there are times.
      auto add = [&](const std::vector<float>& times, const void* values, int type, const char* path) {
        if (times.empty()) return;
        // glTF requires the smallest and largest key time on a sampler's input. The early return
        // above matters here, since an empty range has no element to dereference.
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
        // glTF wants x, y, z, w, so the members are copied by name and the memory layout of Quat
        // does not matter. The temporary may die after the call, because AddView copies the bytes.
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

  // Appends a copy of the bytes to the shared buffer, starting at a multiple of four as glTF needs
  // for float and 32-bit index data. With 10 bytes present, two zeros are added and the view
  // starts at 12; the padding belongs to no view. A target of 0 marks data that is neither
  // vertices nor indices.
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

  // Each accessor gets a view of its own, read as tightly packed elements. Ten float VEC3 values
  // take 10 * 4 * 3 = 120 bytes, so the source array must have no gaps.
  int AddAccessor(const void* bytes, size_t count, int component, int type, int target,
                  const std::vector<double>& min = {}, const std::vector<double>& max = {}) {
    size_t size = count * GltfComponentSize(component) * GltfElementCount(type);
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

  // Textures are recognised by address, so materials sharing one texture object share one embedded
  // picture, while equal pixels in two objects are stored twice.
  int AddTexture(const std::shared_ptr<Texture2D>& texture) {
    auto it = textures_.find(texture.get());
    if (it != textures_.end()) return it->second;
    bool opaque = true;
    const auto& px = texture->pixels();
    // Looks at the alpha bytes 3, 7, 11 and so on, stopping at the first that is not 255. JPG has
    // no alpha channel, so a single translucent pixel selects PNG.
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

  // A null material still adds a default entry, so the returned index is valid for any caller.
  // Materials are not shared between calls: one used twice is written twice, though its texture is
  // stored once.
  int AddMaterial(const Material* m) {
    tinygltf::Material g;
    if (m) {
      g.name = m->name;
      g.pbrMetallicRoughness.baseColorFactor = {m->color.r, m->color.g, m->color.b, m->color.a};
      if (m->mainTexture) g.pbrMetallicRoughness.baseColorTexture.index = AddTexture(m->mainTexture);
      g.alphaMode = m->alphaMode == AlphaMode::kMask ? "MASK" : m->alphaMode == AlphaMode::kBlend ? "BLEND" : "OPAQUE";
      g.alphaCutoff = m->alphaCutoff;
      tinygltf::Value::Object extras;
      extras[kShaderExtra] = tinygltf::Value(m->shader);
      if (m->mainTextureTransform != glm::mat3(1.0f)) {
        // Stores the top two rows, column by column, as six numbers. An identity matrix moved by
        // (0.5, 0.25) gives 1, 0, 0, 1, 0.5, 0.25; the bottom row is not stored.
        tinygltf::Value::Array t;
        for (int c = 0; c < 3; ++c)
          for (int r = 0; r < 2; ++r) t.push_back(tinygltf::Value(static_cast<double>(m->mainTextureTransform[c][r])));
        extras[kUvTransformExtra] = tinygltf::Value(t);
      }
      g.extras = tinygltf::Value(extras);
    }
    model_.materials.push_back(g);
    return static_cast<int>(model_.materials.size() - 1);
  }

  // Needs a renderer with a mesh, which AddNode checks. glTF ties materials to the mesh's
  // primitives, so a mesh used by two renderers is written once for each, with that renderer's
  // materials.
  int AddMesh(const MeshRenderer& r) {
    const Mesh& mesh = *r.mesh;
    tinygltf::Mesh g;
    g.name = mesh.name;
    Bounds b = mesh.positionBounds();  // an accessor's range covers all its values
    int pos = AddAccessor(mesh.positions.data(), mesh.positions.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                          TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER,
                          {b.min.x, b.min.y, b.min.z}, {b.max.x, b.max.y, b.max.z});
    // -1 means the attribute is left out. glTF wants equal counts for all attributes of a
    // primitive, so 90 normals for 100 positions are dropped rather than written.
    int nrm = -1, uv = -1;
    if (mesh.normals.size() == mesh.positions.size() && !mesh.normals.empty())
      nrm = AddAccessor(mesh.normals.data(), mesh.normals.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                        TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
    if (mesh.uvs.size() == mesh.positions.size() && !mesh.uvs.empty())
      uv = AddAccessor(mesh.uvs.data(), mesh.uvs.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                       TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER);
    int joints = -1, weights = -1;
    if (mesh.hasSkin()) {
      joints = AddAccessor(mesh.jointIndices.data(), mesh.jointIndices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                           TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
      weights = AddAccessor(mesh.jointWeights.data(), mesh.jointWeights.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                            TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
    }
    // Submeshes share the vertex accessors made above; each adds only its own indices and
    // material.
    for (size_t s = 0; s < mesh.submeshes.size(); ++s) {
      tinygltf::Primitive p;
      p.mode = TINYGLTF_MODE_TRIANGLES;
      p.attributes["POSITION"] = pos;
      if (nrm >= 0) p.attributes["NORMAL"] = nrm;
      if (uv >= 0) p.attributes["TEXCOORD_0"] = uv;
      // The comma keeps both assignments under the one condition, so joints and weights appear
      // together or not at all.
      if (joints >= 0) p.attributes["JOINTS_0"] = joints, p.attributes["WEIGHTS_0"] = weights;
      const auto& idx = mesh.submeshes[s];
      p.indices = AddAccessor(idx.data(), idx.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                              TINYGLTF_TYPE_SCALAR, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      // A submesh beyond the renderer's material list gets the default material.
      p.material = AddMaterial(s < r.materials.size() ? r.materials[s].get() : nullptr);
      g.primitives.push_back(p);
    }
    model_.meshes.push_back(g);
    return static_cast<int>(model_.meshes.size() - 1);
  }

  // Adds the object and then its subtree, returning the node's index, or -1 with `error` set,
  // which every level passes up.
  int AddNode(const GameObject& o, int depth, const std::string& path, std::string& error) {
    // Bounds the recursion. The root has depth 0, so a depth equal to the limit is still accepted.
    if (depth > kMaxPackageDepth) {
      error = "the object tree is too deep";
      return -1;
    }
    tinygltf::Node node;
    node.name = o.name();
    const Transform& t = o.transform();
    Vec3 p = t.localPosition(), s = t.localScale();
    Quat q = t.localRotation();
    // Values equal to glTF's defaults are left out. Quat takes w first, so (1, 0, 0, 0) is no
    // rotation.
    if (p != Vec3(0, 0, 0)) node.translation = {p.x, p.y, p.z};
    if (q != Quat(1, 0, 0, 0)) node.rotation = {q.x, q.y, q.z, q.w};
    if (s != Vec3(1, 1, 1)) node.scale = {s.x, s.y, s.z};
    tinygltf::Value::Object extras;
    if (!o.activeSelf()) extras[kActiveExtra] = tinygltf::Value(false);
    const MeshRenderer* renderer = o.GetComponent<MeshRenderer>();
    if (renderer && renderer->mesh) node.mesh = AddMesh(*renderer);
    if (const auto* terrain = o.GetComponent<Terrain>()) {
      tinygltf::Value::Object t_extra;
      t_extra["resolution"] = tinygltf::Value(terrain->resolution);
      t_extra["size"] = tinygltf::Value(tinygltf::Value::Array{
          tinygltf::Value(terrain->size.x), tinygltf::Value(terrain->size.y),
          tinygltf::Value(terrain->size.z)});
      // The heights go into the binary buffer, and the extras hold only the accessor's index. The
      // material below is likewise stored as an index.
      t_extra["heights"] = tinygltf::Value(
          AddAccessor(terrain->heights.data(), terrain->heights.size(),
                      TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, 0));
      t_extra["material"] = tinygltf::Value(AddMaterial(terrain->material.get()));
      extras[kTerrainExtra] = tinygltf::Value(t_extra);
    }
    if (const auto* notes = o.GetComponent<ObjectNotes>(); notes && !notes->notes.empty()) {
      tinygltf::Value::Object texts;
      for (const auto& [key, text] : notes->notes) texts[key] = tinygltf::Value(text);
      extras[kNotesExtra] = tinygltf::Value(texts);
    }
    if (!extras.empty()) node.extras = tinygltf::Value(extras);
    model_.nodes.push_back(node);
    int index = static_cast<int>(model_.nodes.size() - 1);
    // Keeps the first node for a path. If "Car" has two children named "Wheel", a clip's
    // "Car/Wheel" moves the earlier one.
    node_paths_.try_emplace(path, index);
    node_of_[&o] = index;
    if (renderer && renderer->skinned()) skinned_.push_back({index, renderer});
    for (const auto& child : o.children()) {
      int c = AddNode(*child, depth + 1, path + "/" + child->name(), error);
      if (c < 0) return -1;
      // The node is looked up by index again for each child, because the recursive call grows the
      // node list and may move its elements.
      model_.nodes[static_cast<size_t>(index)].children.push_back(c);
    }
    return index;
  }

  tinygltf::Model model_;
  std::map<const Texture2D*, int> textures_;
  std::map<std::string, int> node_paths_;  // "Root/child/…" to node
  // Finds joints by identity, which stays exact where siblings share a name.
  std::map<const GameObject*, int> node_of_;
  // Borrowed pointers: the objects must outlive the writer.
  std::vector<std::pair<int, const MeshRenderer*>> skinned_;
};

}  // namespace

// Returns no bytes and sets `error` on failure. Roots must not be null, while null clips are
// skipped.
Bytes AssetPackage::Save(const std::vector<const GameObject*>& roots, std::string& error,
                         const std::vector<const AnimationClip*>& clips) {
  Writer writer;
  tinygltf::Scene scene;
  for (const GameObject* root : roots) {
    int n = writer.AddRoot(*root, error);
    if (n < 0) return {};
    scene.nodes.push_back(n);
  }
  if (!writer.AddSkins(error)) return {};
  for (const AnimationClip* clip : clips)
    if (clip && !writer.AddClip(*clip, error)) return {};
  tinygltf::Model& model = writer.model();
  model.scenes.push_back(scene);
  model.defaultScene = 0;
  // glTF allows no buffer of zero length, so a package of bare objects has none. This must follow
  // all additions, which write into buffer 0.
  if (model.buffers[0].data.empty()) model.buffers.clear();
  tinygltf::TinyGLTF gltf;
  gltf.SetImageWriter(KeepEncodedImage, nullptr);
  gltf.SetFsCallbacks({NoFileExists, KeepPath, NoRead, NoWrite, nullptr});
  std::ostringstream out;
  // The flags ask for no pretty printing and for the binary container.
  if (!gltf.WriteGltfSceneToStream(&model, out, false, true)) {
    error = "the package could not be written";
    return {};
  }
  std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

}  // namespace platform
