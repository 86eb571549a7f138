/*
 * Follows one finger at a time from press to release and turns a clean press into a floor hit
 * test, whose result goes to the event's listeners. Update keeps the gesture's state between
 * frames and calls Tap when it ends well, then places the reticle whatever the fingers did. Tap
 * and the reticle both ask the session for the floor hit.
 */
#include "platform/ar/plane_finder.h"

#include "platform/ar/ar_session.h"
#include "platform/ar/trackers.h"
#include "platform/core/game_object.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui_system.h"

namespace platform::ar {

void HitTestEvent::Invoke(const HitTestResult* result) const {
  std::vector<Listener> listeners = listeners_;  // a listener may add others
  for (const Listener& l : listeners) {
    Object* target = l.target.object();
    // A listener without a target also has a null object here; has_target tells it from one whose
    // target is gone.
    if (l.has_target && !target) continue;
    l.call(target, result);
  }
}

void PlaneFinderBehaviour::Tap(Vec2 screen_point) {
  ++taps_;
  ArSession* session = ArSession::Find(engine());
  std::optional<HitTestResult> hit;
  if (session && session->started()) hit = session->HitTestFloor(screen_point);
  // Null also goes out when there is no started session. The result lives in this call only, so a
  // listener must copy what it keeps.
  OnInteractiveHitTest.Invoke(hit ? &*hit : nullptr);
}

bool PlaneFinderBehaviour::OnUi(Vec2 screen_point) const {
  // Whatever of the UI catches the ray lies over the view there: a control,
  // or a panel over the view (the capture's share panel) that is none.
  return !engine().ui().Raycast(screen_point).empty();
}

void PlaneFinderBehaviour::Update() {
  const auto& touches = engine().input().touches();
  if (!gesture_.active) {
    if (touches.size() == 1 && touches[0].phase == TouchPhase::kBegan) {
      gesture_ = {true, touches[0].fingerId, touches[0].position, OnUi(touches[0].position)};
    }
  } else {
    if (touches.size() > 1) gesture_.spoiled = true;
    const Touch* mine = nullptr;
    for (const Touch& t : touches)
      if (t.fingerId == gesture_.finger) mine = &t;
    if (!mine) {
      gesture_ = {};
    } else {
      // Measured straight from the start: with a threshold of 10, a finger 6 right and 8 up is
      // exactly 10 away and still taps. Once spoiled, moving back does not help.
      if (glm::length(mine->position - gesture_.start) > dragThreshold) gesture_.spoiled = true;
      if (mine->phase == TouchPhase::kEnded || mine->phase == TouchPhase::kCanceled) {
        bool tap = mine->phase == TouchPhase::kEnded && !gesture_.spoiled;
        Vec2 at = mine->position;
        // Cleared before Tap, so listeners run with no gesture in progress.
        gesture_ = {};
        if (tap) Tap(at);
      }
    }
  }
  MoveReticle();
}

void PlaneFinderBehaviour::MoveReticle() {
  GameObject* r = reticle.get();
  if (!r) return;
  ArSession* session = ArSession::Find(engine());
  PositionalDeviceTracker* device =
      session ? session->trackerManager().GetPositionalDeviceTracker() : nullptr;
  std::optional<HitTestResult> hit;
  // A device is found only through a session, so this test covers the session pointer too.
  if (device && device->IsActive()) {
    const Screen& screen = engine().screen();
    hit = session->HitTestFloor({screen.width() * 0.5f, screen.height() * 0.5f});
  }
  if (hit) {
    r->transform().SetPosition(hit->position + Vec3(0, 0.002f, 0));
    if (!r->activeSelf()) r->SetActive(true);
  } else if (r->activeSelf()) {
    r->SetActive(false);
  }
}

void PlaneFinderBehaviour::OnDisabled() { gesture_ = {}; }

}  // namespace platform::ar
