// Animator: plays an AnimatorController's states on its object's tree.
// Each frame (after Update, before LateUpdate) it takes the first
// transition whose conditions hold — from any state first, then from the
// current one — and poses the tree from the current clip, cross-fading
// into the next one during a transition. A trigger stays set until a
// transition uses it, so each SetTrigger fires one transition.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/animator_controller.h"
#include "platform/core/component.h"

namespace platform {

class Animator : public ComponentBase<Animator> {
 public:
  Animator() = default;
  Animator(const Animator& other);
  ~Animator() override;

  const std::shared_ptr<AnimatorController>& controller() const { return controller_; }
  // Starts afresh in the controller's first state, with its default values.
  void set_controller(std::shared_ptr<AnimatorController> controller);
  float speed = 1;

  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  void SetFloat(const std::string& name, float value);
  float GetFloat(const std::string& name) const;
  void SetInteger(const std::string& name, int value);
  int GetInteger(const std::string& name) const;

  // The state playing (the one being left, during a transition).
  const std::string& currentStateName() const { return current_; }
  // How much of the current state's clip has played (1 = once through).
  float normalizedTime() const;
  bool IsInTransition() const { return !next_.empty(); }
  const std::string& nextStateName() const { return next_; }
  // Jumps to a state at once.
  void Play(const std::string& state);

  // One frame of `seconds` (the engine calls this).
  void Advance(float seconds);

  void OnEnabled() override;
  void OnDisabled() override;

 private:
  struct Binding {
    const TransformTrack* track;
    Transform* transform;
  };
  struct RestPose {
    Vec3 position, scale;
    Quat rotation;
  };

  void ResetParameters();
  bool Has(const std::string& name, AnimatorParameterType type) const;
  bool Holds(const AnimatorCondition& condition) const;
  bool Ready(const AnimatorTransition& t, float normalized) const;
  void Start(const AnimatorTransition& t);
  void EvaluateTransitions();
  const std::vector<Binding>& BindingsOf(const AnimationClip* clip);
  void Pose();

  std::shared_ptr<AnimatorController> controller_;
  std::map<std::string, float> values_;
  std::string current_, next_;
  float time_ = 0, next_time_ = 0;
  float fade_ = 0, fade_length_ = 0;
  bool registered_ = false;
  uint64_t bound_hierarchy_ = ~uint64_t{0};
  std::map<const AnimationClip*, std::vector<Binding>> bindings_;
  std::map<Transform*, RestPose> rest_;
};

}  // namespace platform
