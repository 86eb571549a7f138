/*
 * Finds a clip's tracks by path and reads keyed values at a given time. Both Sample overloads
 * share Locate, which holds times outside the keys to the first or last one and needs at least one
 * key.
 */
#include "platform/animation/animation_clip.h"

#include <algorithm>

namespace platform {

namespace {

// The key at or before `time` and how far it is towards the next.
template <class T>
std::pair<size_t, float> Locate(const Keyframes<T>& keys, float time) {
  const auto& t = keys.times;
  if (time <= t.front()) return {0, 0};
  if (time >= t.back()) return {t.size() - 1, 0};
  // With keys at 0, 1 and 3 and time 2, the first later key is index 2, so the result is key 1 and
  // fraction 0.5.
  size_t next = static_cast<size_t>(std::upper_bound(t.begin(), t.end(), time) - t.begin());
  size_t at = next - 1;
  float span = t[next] - t[at];
  return {at, span > 0 ? (time - t[at]) / span : 0};
}

}  // namespace

// The reference points into `tracks`, so adding another track may invalidate it.
TransformTrack& AnimationClip::Track(const std::string& path) {
  for (auto& t : tracks)
    if (t.path == path) return t;
  tracks.push_back({});
  tracks.back().path = path;
  return tracks.back();
}

float AnimationClip::length() const {
  if (length_ >= 0) return length_;
  float last = 0;
  for (const auto& t : tracks) {
    if (!t.position.times.empty()) last = std::max(last, t.position.times.back());
    if (!t.rotation.times.empty()) last = std::max(last, t.rotation.times.back());
    if (!t.scale.times.empty()) last = std::max(last, t.scale.times.back());
  }
  return last;
}

Vec3 AnimationClip::Sample(const Keyframes<Vec3>& keys, float time, bool step) {
  auto [at, f] = Locate(keys, time);
  // The last key comes with fraction 0, so at + 1 stays in range below.
  if (step || f == 0) return keys.values[at];
  return glm::mix(keys.values[at], keys.values[at + 1], f);
}

Quat AnimationClip::Sample(const Keyframes<Quat>& keys, float time, bool step) {
  auto [at, f] = Locate(keys, time);
  if (step || f == 0) return keys.values[at];
  return glm::normalize(glm::slerp(keys.values[at], keys.values[at + 1], f));
}

}  // namespace platform
