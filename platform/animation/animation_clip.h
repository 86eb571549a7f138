// AnimationClip: key-framed positions, rotations and scales of an object
// tree, each track naming its object by a path from the animated root
// ("" for the root itself, else child names joined by "/"). Clips are made
// in code or read from a package's glTF animations.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"

namespace platform {

template <class T>
struct Keyframes {
  std::vector<float> times;  // seconds, ascending
  std::vector<T> values;
  bool empty() const { return times.empty() || values.size() != times.size(); }
  void Add(float time, T value) { times.push_back(time), values.push_back(value); }
};

struct TransformTrack {
  std::string path;
  Keyframes<Vec3> position;  // local
  Keyframes<Quat> rotation;  // local
  Keyframes<Vec3> scale;     // local
  bool step = false;         // hold each key until the next instead of blending
};

class AnimationClip {
 public:
  std::string name;
  bool loop = false;
  // The object the paths start from, as a package names it.
  std::string root;
  std::vector<TransformTrack> tracks;

  // The track of `path`, made if it is not there yet.
  TransformTrack& Track(const std::string& path);
  // The last key's time, unless set.
  float length() const;
  void set_length(float seconds) { length_ = seconds; }

  static Vec3 Sample(const Keyframes<Vec3>& keys, float time, bool step);
  static Quat Sample(const Keyframes<Quat>& keys, float time, bool step);

 private:
  float length_ = -1;
};

}  // namespace platform
