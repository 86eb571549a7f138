// AnimationSystem: the animators that are active and enabled, advanced once
// per frame by the engine.
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

class Animator;

class AnimationSystem {
 public:
  void Add(Animator* animator);
  void Remove(Animator* animator);
  void Step(float seconds);
  size_t count() const { return animators_.size(); }

 private:
  std::vector<Animator*> animators_;
};

}  // namespace platform
