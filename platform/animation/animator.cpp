/*
 * Runs a state machine over named parameters and poses an object tree from its states' clips.
 * Advance drives a frame: it moves the clock, then either carries on the running cross-fade or
 * looks for a transition, and writes the pose last. A non-empty next_ means that a cross-fade is
 * running and current_ is the state being left. Parameters of all types are kept as floats in
 * values_. Track paths are resolved to transforms once per clip and cached until the hierarchy
 * count changes.
 */
#include "platform/animation/animator.h"

#include <cmath>

#include "platform/animation/animation_system.h"
#include "platform/core/engine_core.h"
#include "platform/core/game_object.h"

namespace platform {

// The copy starts with no current state, so its first Advance picks the controller's first one.
// Bindings and rest poses are left behind because they point at the other object's transforms, and
// the copy registers itself when it is enabled.
Animator::Animator(const Animator& other)
    : ComponentBase(other), speed(other.speed), controller_(other.controller_), values_(other.values_) {}

Animator::~Animator() {
  // The system holds plain pointers, so an animator still on its list must leave before it dies.
  if (registered_) core().service<AnimationSystem>().Remove(this);
}

void Animator::OnEnabled() {
  core().service<AnimationSystem>().Add(this);
  registered_ = true;
}

void Animator::OnDisabled() {
  core().service<AnimationSystem>().Remove(this);
  registered_ = false;
}

void Animator::set_controller(std::shared_ptr<AnimatorController> controller) {
  controller_ = std::move(controller);
  current_.clear(), next_.clear();
  time_ = next_time_ = fade_ = fade_length_ = 0;
  // Bindings are keyed by clip address and point into the clips' tracks, which may have lived only
  // as long as the old controller.
  bindings_.clear();
  ResetParameters();
}

void Animator::ResetParameters() {
  values_.clear();
  if (!controller_) return;
  for (const auto& p : controller_->parameters) values_[p.name] = p.defaultValue;
}

// The setters go through this check, so an unknown name or a wrong type is logged and changes
// nothing. The getters read values_ directly and give 0 or false without a warning.
bool Animator::Has(const std::string& name, AnimatorParameterType type) const {
  const AnimatorParameter* p = controller_ ? controller_->FindParameter(name) : nullptr;
  if (p && p->type == type) return true;
  core().log().Warning("Animator on \"" + gameObject().name() + "\": parameter \"" + name + "\" does not exist" +
                         (p ? " with that type" : ""));
  return false;
}

void Animator::SetTrigger(const std::string& name) {
  if (Has(name, AnimatorParameterType::kTrigger)) values_[name] = 1;
}
void Animator::ResetTrigger(const std::string& name) {
  if (Has(name, AnimatorParameterType::kTrigger)) values_[name] = 0;
}
void Animator::SetBool(const std::string& name, bool value) {
  if (Has(name, AnimatorParameterType::kBool)) values_[name] = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(const std::string& name) const {
  auto it = values_.find(name);
  return it != values_.end() && it->second != 0;
}
void Animator::SetFloat(const std::string& name, float value) {
  if (Has(name, AnimatorParameterType::kFloat)) values_[name] = value;
}
float Animator::GetFloat(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? 0 : it->second;
}
void Animator::SetInteger(const std::string& name, int value) {
  if (Has(name, AnimatorParameterType::kInt)) values_[name] = static_cast<float>(value);
}
// Rounds instead of truncating, so a stored 2.6 reads as 3.
int Animator::GetInteger(const std::string& name) const { return static_cast<int>(std::lround(GetFloat(name))); }

// Not wrapped for looping clips: 3 seconds into a 2 second clip is 1.5. A state with no clip, or a
// clip of no length, counts as 1, so an exit time of up to 1 is met at once.
float Animator::normalizedTime() const {
  const AnimatorState* s = controller_ ? controller_->FindState(current_) : nullptr;
  float length = s && s->clip ? s->clip->length() : 0;
  return length > 0 ? time_ / length : 1;
}

void Animator::Play(const std::string& state) {
  if (!controller_ || !controller_->FindState(state)) {
    core().log().Warning("Animator on \"" + gameObject().name() + "\": no state \"" + state + "\"");
    return;
  }
  // Drops a running cross-fade but leaves the parameters alone, set triggers included. The tree is
  // posed at the next Advance.
  current_ = state;
  next_.clear();
  time_ = 0;
}

bool Animator::Holds(const AnimatorCondition& c) const {
  auto it = values_.find(c.parameter);
  // An unknown parameter fails in every mode, kIfNot included, so a transition that names one
  // cannot fire.
  if (it == values_.end()) return false;
  const float v = it->second;
  switch (c.mode) {
    case ConditionMode::kIf: return v != 0;
    case ConditionMode::kIfNot: return v == 0;
    case ConditionMode::kGreater: return v > c.threshold;
    case ConditionMode::kLess: return v < c.threshold;
    case ConditionMode::kEquals: return v == c.threshold;
    case ConditionMode::kNotEqual: return v != c.threshold;
  }
  return false;
}

bool Animator::Ready(const AnimatorTransition& t, float normalized) const {
  // A transition with neither conditions nor an exit time would fire every frame.
  if (t.conditions.empty() && !t.hasExitTime) return false;
  if (t.hasExitTime && normalized < t.exitTime) return false;
  for (const auto& c : t.conditions)
    if (!Holds(c)) return false;
  return true;
}

void Animator::Start(const AnimatorTransition& t) {
  // The triggers it used are spent.
  for (const auto& c : t.conditions) {
    const AnimatorParameter* p = controller_->FindParameter(c.parameter);
    if (p && p->type == AnimatorParameterType::kTrigger) values_[c.parameter] = 0;
  }
  // Without a duration the state changes at once, and the Pose that ends this Advance already
  // shows its start.
  if (t.duration <= 0) {
    current_ = t.to;
    time_ = 0;
    next_.clear();
    return;
  }
  // current_ and time_ stay as they are, since the old state keeps playing under the fade.
  next_ = t.to;
  next_time_ = 0;
  fade_ = 0;
  fade_length_ = t.duration;
}

void Animator::EvaluateTransitions() {
  const float normalized = normalizedTime();
  for (const auto& t : controller_->transitions) {
    // A transition to an unknown state is passed over before Start, so its triggers are not spent.
    if (!t.from.empty() || !controller_->FindState(t.to)) continue;
    // Without this, a bool that stays true would start the same state again and again.
    if (t.to == current_ && !t.canTransitionToSelf) continue;
    if (Ready(t, normalized)) return Start(t);
  }
  // canTransitionToSelf is not consulted here: naming the same state in `from` and `to` is enough.
  for (const auto& t : controller_->transitions)
    if (t.from == current_ && controller_->FindState(t.to) && Ready(t, normalized)) return Start(t);
}

void Animator::Advance(float seconds) {
  if (!controller_ || controller_->states.empty()) return;
  const float dt = seconds * speed;
  if (current_.empty() || !controller_->FindState(current_)) {
    current_ = controller_->states.front().name;
    time_ = 0;
  } else {
    // The two speeds multiply: animator speed 2 and state speed 0.5 play the clip at its normal
    // pace.
    time_ += dt * controller_->FindState(current_)->speed;
  }
  if (!next_.empty()) {
    const AnimatorState* next = controller_->FindState(next_);
    next_time_ += dt * (next ? next->speed : 1);
    // The fade follows the animator's speed but not the state's, so at speed 2 a fade of 0.1 lasts
    // 0.05 seconds.
    fade_ += dt;
    if (!next || fade_ >= fade_length_) {
      current_ = next ? next_ : current_;
      // The new state goes on from the time it reached during the fade, so its clip does not jump
      // back.
      time_ = next_time_;
      next_.clear();
    }
    // A state reached by a transition shows for a frame before the next one.
  } else {
    EvaluateTransitions();
  }
  Pose();
}

const std::vector<Animator::Binding>& Animator::BindingsOf(const AnimationClip* clip) {
  // A changed count means that paths may lead to other objects, so everything cached is looked up
  // again.
  if (Transform::hierarchyCount() != bound_hierarchy_) {
    bindings_.clear();
    rest_.clear();
    bound_hierarchy_ = Transform::hierarchyCount();
  }
  auto [it, made] = bindings_.try_emplace(clip);
  if (made) {
    for (const auto& track : clip->tracks) {
      GameObject* o = track.path.empty() ? &gameObject() : gameObject().Find(track.path);
      if (!o) continue;  // a track for a part this figure does not have
      Transform* t = &o->transform();
      // The binding points into the clip's track vector, so tracks must not be added to or removed
      // from a clip while it is bound.
      it->second.push_back({&track, t});
      // try_emplace keeps the first rest pose taken since the caches were cleared. A clip bound
      // later may find the transform already animated, and that pose must not replace it.
      rest_.try_emplace(t, RestPose{t->localPosition(), t->localScale(), t->localRotation()});
    }
  }
  return it->second;
}

namespace {

// A looping clip wraps, so 5 seconds into a 2 second clip gives 1, while others hold their end.
// Negative times are raised to 0 before fmod, which would keep the sign.
float ClipTime(const AnimationClip& clip, float time) {
  float length = clip.length();
  if (length <= 0) return 0;
  if (clip.loop) return std::fmod(std::max(0.0f, time), length);
  return std::min(time, length);
}

}  // namespace

void Animator::Pose() {
  const AnimatorState* state = controller_->FindState(current_);
  const AnimatorState* next = next_.empty() ? nullptr : controller_->FindState(next_);
  const AnimationClip* from = state && state->clip ? state->clip.get() : nullptr;
  const AnimationClip* to = next && next->clip ? next->clip.get() : nullptr;
  if (!from && !to) return;
  // A fade that is 0.05 into 0.2 gives 0.25. If the next state has no clip the weight stays 0 and
  // the current clip plays alone.
  const float weight = to && fade_length_ > 0 ? std::clamp(fade_ / fade_length_, 0.0f, 1.0f) : 0;

  struct Sampled {
    Vec3 position, scale;
    Quat rotation;
    bool p = false, r = false, s = false;
  };
  // Both clips are sampled before anything is written, because a transform can be moved by either
  // or both. The flags p, r and s tell which channels a clip really has.
  std::map<Transform*, std::pair<Sampled, Sampled>> poses;  // from, to
  auto sample = [&](const AnimationClip* clip, float time, bool second) {
    if (!clip) return;
    const float t = ClipTime(*clip, time);
    for (const Binding& b : BindingsOf(clip)) {
      Sampled& s = second ? poses[b.transform].second : poses[b.transform].first;
      const TransformTrack& track = *b.track;
      if (!track.position.empty()) s.position = AnimationClip::Sample(track.position, t, track.step), s.p = true;
      if (!track.rotation.empty()) s.rotation = AnimationClip::Sample(track.rotation, t, track.step), s.r = true;
      if (!track.scale.empty()) s.scale = AnimationClip::Sample(track.scale, t, track.step), s.s = true;
    }
  };
  sample(from, time_, false);
  if (weight > 0) sample(to, next_time_, true);

  for (auto& [transform, pair] : poses) {
    // BindingsOf has stored a rest pose for each transform in this map. With rest at x 0, a part
    // that only the next clip moves, to x 4, stands at x 1 at weight 0.25.
    const RestPose& rest = rest_[transform];
    const Sampled& a = pair.first;
    const Sampled& b = pair.second;
    if (weight <= 0) {
      // Channels the clip has no keys for are left untouched.
      if (a.p) transform->SetLocalPosition(a.position);
      if (a.r) transform->SetLocalRotation(a.rotation);
      if (a.s) transform->SetLocalScale(a.scale);
      continue;
    }
    // A part only one of the two clips moves blends with its rest pose.
    if (a.p || b.p)
      transform->SetLocalPosition(glm::mix(a.p ? a.position : rest.position, b.p ? b.position : rest.position, weight));
    if (a.r || b.r)
      transform->SetLocalRotation(
          glm::slerp(a.r ? a.rotation : rest.rotation, b.r ? b.rotation : rest.rotation, weight));
    if (a.s || b.s)
      transform->SetLocalScale(glm::mix(a.s ? a.scale : rest.scale, b.s ? b.scale : rest.scale, weight));
  }
}

}  // namespace platform
