// AnimatorController: the states an animated object can be in (each with a
// clip), the parameters that steer it (triggers, bools, floats, ints) and
// the transitions between states. Shared by every Animator that uses it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/animation_clip.h"

namespace platform {

enum class AnimatorParameterType { kTrigger, kBool, kFloat, kInt };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::kTrigger;
  float defaultValue = 0;
};

enum class ConditionMode { kIf, kIfNot, kGreater, kLess, kEquals, kNotEqual };

struct AnimatorCondition {
  std::string parameter;
  ConditionMode mode = ConditionMode::kIf;  // kIf: a set trigger, or a true bool
  float threshold = 0;
};

struct AnimatorState {
  std::string name;
  std::shared_ptr<AnimationClip> clip;
  float speed = 1;
};

struct AnimatorTransition {
  std::string from;  // empty: from any state
  std::string to;
  std::vector<AnimatorCondition> conditions;
  // With an exit time the transition waits until this much of the state's
  // clip has played (1 = the whole clip).
  bool hasExitTime = false;
  float exitTime = 1;
  float duration = 0.1f;  // seconds of cross-fade
  bool canTransitionToSelf = false;
};

class AnimatorController {
 public:
  std::string name;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorState> states;  // the first is the default
  std::vector<AnimatorTransition> transitions;

  AnimatorController& AddParameter(std::string name, AnimatorParameterType type, float default_value = 0);
  AnimatorController& AddState(std::string name, std::shared_ptr<AnimationClip> clip, float speed = 1);
  AnimatorController& AddTransition(AnimatorTransition transition);

  const AnimatorParameter* FindParameter(const std::string& name) const;
  const AnimatorState* FindState(const std::string& name) const;
};

}  // namespace platform
