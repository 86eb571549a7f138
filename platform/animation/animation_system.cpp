/*
 * Keeps a list of animators without duplicates and advances them from a snapshot, so that one
 * removed during the step is skipped and one added during it waits for the next step.
 */
#include "platform/animation/animation_system.h"

#include <algorithm>

#include "platform/animation/animator.h"

namespace platform {

void AnimationSystem::Add(Animator* animator) {
  if (std::find(animators_.begin(), animators_.end(), animator) == animators_.end()) animators_.push_back(animator);
}

void AnimationSystem::Remove(Animator* animator) { std::erase(animators_, animator); }

void AnimationSystem::Step(float seconds) {
  // An animator's transition may enable or disable others.
  std::vector<Animator*> now = animators_;
  for (Animator* a : now)
    if (std::find(animators_.begin(), animators_.end(), a) != animators_.end()) a->Advance(seconds);
}

}  // namespace platform
