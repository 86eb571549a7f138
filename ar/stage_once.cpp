/*
 * Places the figure holder on a detected plane and lets touches turn and scale it. Start registers
 * for the AR session's start, and OnQuormelStarted then fetches the device tracker, without which
 * OnInteractiveHit places nothing. A hit anchors, moves, turns and shows the holder; Update
 * handles gestures while it is shown. The two share CanStage, which keeps a pinch from also
 * placing the figure.
 */
#include "ar/stage_once.h"

#include <random>

#include "ar/actual_size.h"
#include "ar/ar_figure.h"
#include "ar/arui.h"
#include "ar/figure_gestures.h"
#include "platform/ar/ar_camera.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/trackers.h"
#include "platform/engine/engine.h"
#include "platform/render/camera.h"

namespace sculptora {

using platform::GameObject;

std::string NewGuid() {
  // Each thread seeds its own generator once, so calls from several threads need no lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  uint64_t a = rng(), b = rng();
  a = (a & 0xffffffffffff0fffull) | 0x0000000000004000ull;  // version 4
  b = (b & 0x3fffffffffffffffull) | 0x8000000000000000ull;  // the RFC 4122 variant
  char text[37];
  // The top 32 bits of a give the first group and its lower halves the next two; b is split into
  // 16 and 48 bits. That makes 32 digits and 4 hyphens, plus the terminator: 37 bytes.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0xffff),
                static_cast<unsigned>(b >> 48),
                static_cast<unsigned long long>(b & 0xffffffffffffull));
  return text;
}

void StageOnce::Start() {
  AnchorStage = FigureHolderObject();
  if (auto* camera = cameraBehaviour.get()) camera->set_enabled(true);
  started_callback_ =
      platform::ar::ArSession::Of(engine()).RegisterStartedCallback([this] { OnQuormelStarted(); });
}

void StageOnce::OnDestroyed() {
  // The callback captures this, so it must not outlive the component. The id is 0 once
  // OnQuormelStarted has run, and then there is nothing left to remove.
  if (auto* session = platform::ar::ArSession::Find(engine()); session && started_callback_)
    session->UnregisterStartedCallback(started_callback_);
}

void StageOnce::OnQuormelStarted() {
  _deviceTracker = platform::ar::TrackerManager::Instance(engine()).GetPositionalDeviceTracker();
  if (_deviceTracker && !_deviceTracker->IsActive()) _deviceTracker->Start();
  if (!_deviceTracker)
    engine().log().Warning("StageOnce: there is no device tracker; nothing can be placed");
  // The holder stays hidden until a hit places it; Update ignores touches until then.
  if (GameObject* stage = AnchorStage.get()) stage->SetActive(false);
  platform::ar::ArSession::Of(engine()).UnregisterStartedCallback(started_callback_);
  started_callback_ = 0;
}

void StageOnce::OnInteractiveHit(const platform::ar::HitTestResult* result) {
  // Comes before the checks, so a hit brings up the overlay even when nothing can be placed.
  if (ARUI* ui = ARui.get()) ui->InitButtons();
  if (!CanStage) return;
  GameObject* stage = AnchorStage.get();
  if (!result || engine().input().touchCount() == 2 || !stage) return;
  // Before the start there is no tracker to anchor to: nothing is placed.
  if (!_deviceTracker || !_deviceTracker->CreatePlaneAnchor(NewGuid(), *result)) return;
  stage->transform().SetLocalPosition(result->position);
  // Must follow the move, because the heading is worked out from the holder's position.
  RotateTowardCamera(*stage);
  stage->SetActive(true);
}

void StageOnce::PlaceMeAtPosition(platform::Vec3 position) {
  GameObject* stage = AnchorStage.get();
  if (!stage) return;
  stage->transform().SetPosition(position);
  RotateTowardCamera(*stage);
  stage->SetActive(true);
}

void StageOnce::HideMe() {
  if (GameObject* stage = AnchorStage.get()) stage->SetActive(false);
}

void StageOnce::RotateTowardCamera(GameObject& augmentation) {
  platform::Camera* camera = platform::Camera::Main(engine());
  if (!camera) return;
  platform::Vec3 to_camera = camera->transform().position() - augmentation.transform().position();
  // Dropping the height keeps the figure upright: an offset of (0, 1.5, 2) becomes (0, 0, 2), a
  // turn about the vertical axis alone.
  to_camera.y = 0;
  // Straight under the camera there is no way to face it: keep the heading.
  if (glm::length(to_camera) < 1e-4f) return;
  augmentation.transform().SetRotation(
      platform::math::LookRotation(to_camera, platform::math::kUp));
}

void StageOnce::Update() {
  GameObject* stage = AnchorStage.get();
  if (!Support || !stage || !stage->activeInHierarchy()) return;
  const platform::Input& input = engine().input();
  const float dt = engine().time().deltaTime();
  const int n = input.touchCount();
  if (n == 1) TurnByDrag(stage->transform(), input.GetTouch(0), RotateSpeed, dt);
  if (n == 2) {
    distance += PinchStep(input.GetTouch(0), input.GetTouch(1));
    // Blocks placement during the pinch; the next Update here with another touch count allows it
    // again.
    CanStage = false;
    if (ActualSize* a = actualSize.get()) a->Leave();
  } else {
    CanStage = true;
    distance = 0;
  }
  ScaleByPinch(stage->transform(), ScaleSpeed, distance, dt);
}

}  // namespace sculptora
