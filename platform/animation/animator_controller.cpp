/*
 * Builds a controller by appending to its lists, each Add call returning the controller so that
 * calls can be chained, and looks up parameters and states by name.
 */
#include "platform/animation/animator_controller.h"

namespace platform {

AnimatorController& AnimatorController::AddParameter(std::string n, AnimatorParameterType type, float value) {
  parameters.push_back({std::move(n), type, value});
  return *this;
}

AnimatorController& AnimatorController::AddState(std::string n, std::shared_ptr<AnimationClip> clip, float speed) {
  states.push_back({std::move(n), std::move(clip), speed});
  return *this;
}

AnimatorController& AnimatorController::AddTransition(AnimatorTransition transition) {
  transitions.push_back(std::move(transition));
  return *this;
}

// Names are not checked when added, so the first of two equal ones wins. The pointer leads into
// the vector, and adding a parameter may invalidate it.
const AnimatorParameter* AnimatorController::FindParameter(const std::string& n) const {
  for (const auto& p : parameters)
    if (p.name == n) return &p;
  return nullptr;
}

const AnimatorState* AnimatorController::FindState(const std::string& n) const {
  for (const auto& s : states)
    if (s.name == n) return &s;
  return nullptr;
}

}  // namespace platform
