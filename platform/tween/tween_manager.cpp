/*
 * Keeps a list of tween states shared with the handles, so settings made after creation still
 * reach a tween before its next step. Start values are captured at creation, and a closure writes
 * the blended value when Step or a completing kill applies it. Step spends the delay, advances the
 * time, applies the eased fraction and then calls the callbacks. Killing only marks a state; the
 * end of Step drops the marked ones, so a kill inside a callback does not shift the list.
 */
#include "platform/tween/tween_manager.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace platform {

struct TweenState {
  WeakRef<Object> target;
  // Only compared by address, never dereferenced; it lets KillTarget find a component's tweens by
  // their game object.
  const Object* owner_object = nullptr;  // the scene object the target lies on
  float duration = 0;
  float delay = 0;
  float elapsed = 0;
  Ease ease = Ease::kOutQuad;
  int loops = 1;
  int loops_done = 0;
  LoopType loop_type = LoopType::kRestart;
  std::function<void(float)> apply;  // eased 0..1
  std::function<void()> on_update;
  std::function<void()> on_complete;
  bool killed = false;

  // On odd yoyo loops time runs back through the same curve: with one loop done, t = 0.25 is
  // evaluated at 0.75, and t = 1 lands on the start value.
  void ApplyAt(float t) {
    bool backwards = loop_type == LoopType::kYoyo && (loops_done % 2 == 1);
    apply(Evaluate(ease, backwards ? 1 - t : t));
  }
  void Complete() {
    ApplyAt(1);
    // Marked before the callback, so that a Kill from inside it returns at once instead of
    // completing again.
    killed = true;
    if (on_complete) on_complete();
  }
};

Tween& Tween::SetEase(Ease ease) {
  if (state_) state_->ease = ease;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  if (state_) state_->delay = std::max(0.0f, seconds);
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  if (state_) {
    // Zero becomes one play; a negative count is kept and never passes Step's last-loop test, so
    // the tween repeats until killed or its target goes.
    state_->loops = loops == 0 ? 1 : loops;
    state_->loop_type = type;
  }
  return *this;
}
Tween& Tween::OnUpdate(std::function<void()> callback) {
  if (state_) state_->on_update = std::move(callback);
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> callback) {
  if (state_) state_->on_complete = std::move(callback);
  return *this;
}
// Without `complete`, or when the target is gone, the value stays where it was and on_complete is
// not called.
void Tween::Kill(bool complete) {
  if (!state_ || state_->killed) return;
  if (complete && state_->target.object()) {
    state_->Complete();
  } else {
    state_->killed = true;
  }
}
bool Tween::active() const { return state_ && !state_->killed && state_->target.object(); }

namespace {
const Object* OwnerObject(Object* target) {
  if (auto* c = dynamic_cast<Component*>(target)) return &c->gameObject();
  return target;
}
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

Tween TweenManager::Add(Object* target, float duration, std::function<void(float)> apply) {
  auto state = std::make_shared<TweenState>();
  state->target = target;
  state->owner_object = OwnerObject(target);
  state->duration = std::max(0.0f, duration);
  state->ease = defaultEase;
  state->apply = std::move(apply);
  tweens_.push_back(state);
  return Tween(state);
}

Tween TweenManager::Value(Object* target, float from, float to, float duration,
                          std::function<void(float)> apply) {
  return Add(target, duration, [from, to, apply = std::move(apply)](float t) {
    apply(Lerp(from, to, t));
  });
}

Tween TweenManager::Move(Transform& transform, Vec3 to, float duration) {
  Transform* t = &transform;
  Vec3 from = t->position();
  // The closure holds a bare pointer. Making the game object the target means Step stops calling
  // it once that object is gone.
  return Add(&t->gameObject(), duration,
             [t, from, to](float k) { t->SetPosition(glm::mix(from, to, k)); });
}

Tween TweenManager::MoveLocal(Transform& transform, Vec3 to, float duration) {
  Transform* t = &transform;
  Vec3 from = t->localPosition();
  return Add(&t->gameObject(), duration,
             [t, from, to](float k) { t->SetLocalPosition(glm::mix(from, to, k)); });
}

Tween TweenManager::MoveAxis(Transform& transform, int axis, float to, float duration) {
  Transform* t = &transform;
  float from = t->position()[axis];
  return Add(&t->gameObject(), duration, [t, axis, from, to](float k) {
    // Reads the position afresh at each step, so that tweens on other axes of the same transform
    // can run alongside without undoing each other.
    Vec3 p = t->position();
    p[axis] = Lerp(from, to, k);
    t->SetPosition(p);
  });
}

Tween TweenManager::MoveLocalAxis(Transform& transform, int axis, float to, float duration) {
  Transform* t = &transform;
  float from = t->localPosition()[axis];
  return Add(&t->gameObject(), duration, [t, axis, from, to](float k) {
    Vec3 p = t->localPosition();
    p[axis] = Lerp(from, to, k);
    t->SetLocalPosition(p);
  });
}

Tween TweenManager::Scale(Transform& transform, Vec3 to, float duration) {
  Transform* t = &transform;
  Vec3 from = t->localScale();
  return Add(&t->gameObject(), duration,
             [t, from, to](float k) { t->SetLocalScale(glm::mix(from, to, k)); });
}

Tween TweenManager::AnchorPosition(RectTransform& rect, Vec2 to, float duration) {
  RectTransform* r = &rect;
  Vec2 from = r->anchoredPosition;
  return Add(r, duration, [r, from, to](float k) { r->anchoredPosition = glm::mix(from, to, k); });
}

Tween TweenManager::Fade(Graphic& graphic, Color to, float duration) {
  Graphic* g = &graphic;
  Color from = g->color;
  return Add(g, duration, [g, from, to](float k) {
    g->color = {Lerp(from.r, to.r, k), Lerp(from.g, to.g, k), Lerp(from.b, to.b, k),
                Lerp(from.a, to.a, k)};
  });
}

void TweenManager::KillTarget(const Object* target, bool complete) {
  for (size_t i = 0; i < tweens_.size(); ++i) {
    // The loop goes by index and holds its own shared pointer, because a completion callback may
    // add tweens and make the vector reallocate.
    auto s = tweens_[i];
    if (s->killed || (s->target.object() != target && s->owner_object != target)) continue;
    Tween(s).Kill(complete);
  }
}

void TweenManager::KillAll(bool complete) {
  for (size_t i = 0; i < tweens_.size(); ++i) Tween(tweens_[i]).Kill(complete);
}

int TweenManager::Count() const {
  int n = 0;
  // Killed states stay in the list until the end of a step, so they are filtered out here.
  for (const auto& s : tweens_) n += !s->killed && s->target.object();
  return n;
}

int TweenManager::CountFor(const Object* target) const {
  int n = 0;
  for (const auto& s : tweens_)
    n += !s->killed && s->target.object() &&
         (s->target.object() == target || s->owner_object == target);
  return n;
}

void TweenManager::Step(float dt) {
  // Tweens made by callbacks during this step start with the next one.
  const size_t count = tweens_.size();
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<TweenState> s = tweens_[i];
    if (s->killed) continue;
    if (!s->target.object()) {
      s->killed = true;  // its target is gone
      continue;
    }
    float step = dt;
    if (s->delay > 0) {
      // Time beyond the delay goes to the tween: a delay of 0.3 and a step of 0.5 leave 0.2 to
      // play.
      float used = std::min(s->delay, step);
      s->delay -= used;
      step -= used;
      if (s->delay > 0) continue;
    }
    s->elapsed += step;
    bool completed = false;
    // A loop may end inside this step; carry the rest into the next loop.
    for (;;) {
      if (s->duration > 0 && s->elapsed < s->duration) {
        s->ApplyAt(s->elapsed / s->duration);
        break;
      }
      if (s->loops >= 0 && s->loops_done + 1 >= s->loops) {
        s->ApplyAt(1);
        completed = true;
        break;
      }
      // With a duration of 1, three loops and 2.5 elapsed, two loops end here at their full value
      // and the third is then applied at 0.5.
      s->ApplyAt(1);
      s->elapsed = s->duration > 0 ? s->elapsed - s->duration : 0;
      ++s->loops_done;
      // A zero-length tween uses up no time, so it plays one loop per step; without this break an
      // endless one would never leave the loop.
      if (s->duration <= 0) break;
    }
    if (s->on_update) s->on_update();
    // on_update may have killed the tween, in which case on_complete is not called.
    if (completed && !s->killed) {
      s->killed = true;
      if (s->on_complete) s->on_complete();
    }
  }
  std::erase_if(tweens_, [](const std::shared_ptr<TweenState>& s) { return s->killed; });
}

}  // namespace platform
