// A package's glTF animations as clips: one track per animated node, named
// by its path from its root object.
#include <tiny_gltf.h>

#include <cmath>

#include "platform/animation/animation_clip.h"
#include "platform/formats/asset_package.h"
#include "platform/formats/package_extras.h"

namespace platform {

namespace {

// Key values of a sampler: one per key, or the middle of each
// (in-tangent, value, out-tangent) triple of a cubic spline.
template <class V>
bool ReadKeyValues(const tinygltf::Model& m, const tinygltf::AnimationSampler& s, size_t keys, std::vector<V>& out,
                   std::string& error) {
  std::vector<V> raw;
  // Rotations may be stored as normalized integers.
  if (!ReadGltfVectors(m, s.output, sizeof(V) == sizeof(Vec4), raw, error)) return false;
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

}  // namespace

std::vector<std::shared_ptr<AnimationClip>> AssetPackage::Animations(std::string& error) const {
  const auto& m = *model_;
  std::vector<std::shared_ptr<AnimationClip>> clips;
  auto fail = [&](const std::string& why) {
    error = "damaged animation: " + why + unread_extensions_;
    clips.clear();
    return clips;
  };
  for (size_t index = 0; index < m.animations.size(); ++index) {
    const auto& a = m.animations[index];
    // A clip is played by its name, so an unnamed one is called after its index.
    const std::string name = a.name.empty() ? "animation" + std::to_string(index) : a.name;
    bool loop = false;
    if (a.extras.IsObject() && a.extras.Has(kLoopExtra) && a.extras.Get(kLoopExtra).IsBool())
      loop = a.extras.Get(kLoopExtra).Get<bool>();
    // One clip per root object the animation moves, in the order they come.
    std::vector<std::pair<int, std::shared_ptr<AnimationClip>>> by_root;
    auto clip_of = [&](int root) -> AnimationClip& {
      for (auto& [r, clip] : by_root)
        if (r == root) return *clip;
      auto clip = std::make_shared<AnimationClip>();
      clip->name = name;
      clip->loop = loop;
      clip->root = names_[static_cast<size_t>(root)];
      by_root.push_back({root, clip});
      return *clip;
    };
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
        if (depth > kMaxPackageDepth) return fail("its nodes are nested too deep");
        const std::string& name = names_[static_cast<size_t>(top)];
        path = path.empty() ? name : name + "/" + path;
        top = parents_[static_cast<size_t>(top)];
      }
      std::vector<float> times;
      std::string why;
      if (!ReadGltfFloats(m, sampler.input, 1, false, times, why)) return fail(why);
      for (size_t i = 1; i < times.size(); ++i)
        if (!(times[i] >= times[i - 1])) return fail("its key times go backwards");
      if (times.empty() || !std::isfinite(times.front()) || !std::isfinite(times.back()))
        return fail("a sampler has no usable key times");
      TransformTrack& track = clip_of(top).Track(path);
      track.step = sampler.interpolation == "STEP";
      if (channel.target_path == "translation" || channel.target_path == "scale") {
        std::vector<Vec3> values;
        if (!ReadKeyValues(m, sampler, times.size(), values, why)) return fail(why);
        const bool scale = channel.target_path == "scale";
        if (!scale)
          for (Vec3& v : values) v = axes_.Point(v);
        auto& keys = scale ? track.scale : track.position;
        keys.times = times;
        keys.values = std::move(values);
      } else if (channel.target_path == "rotation") {
        std::vector<Vec4> values;
        if (!ReadKeyValues(m, sampler, times.size(), values, why)) return fail(why);
        track.rotation.times = times;
        track.rotation.values.clear();
        for (const Vec4& q : values) {
          Quat r(q.w, q.x, q.y, q.z);
          float length = glm::length(r);
          r = length > 1e-6f && std::isfinite(length) ? r / length : Quat(1, 0, 0, 0);
          track.rotation.values.push_back(axes_.Rotation(r));
        }
      } else {
        return fail("a channel moves \"" + channel.target_path + "\"");
      }
    }
    if (by_root.empty()) {
      auto clip = std::make_shared<AnimationClip>();
      clip->name = name;
      clip->loop = loop;
      clips.push_back(std::move(clip));
    }
    for (auto& [root, clip] : by_root) clips.push_back(std::move(clip));
  }
  return clips;
}

}  // namespace platform
