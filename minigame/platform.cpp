/*
 * Runs each platform as a repeating task: drop in, perhaps show a diamond, wait until the camera
 * has passed, then let GameManager place the same object again and restart. Landings come in
 * separately through OnPlayerBounce.
 */
#include "minigame/platform.h"

#include "minigame/game_manager.h"
#include "minigame/util.h"
#include "platform/engine/engine.h"
#include "platform/render/camera.h"
#include "platform/tween/tween_manager.h"

namespace sculptora {

namespace {
constexpr float kDropHeight = 10;
constexpr float kDropSeconds = 0.2f;
constexpr float kDiamondChance = 30;  // percent
constexpr float kRecycleBehindCamera = 5;
constexpr float kDip = 0.5f;
}  // namespace

void Platform::OnCreated() {
  gameManager = engine().scenes().FindFirst<GameManager>();
  if (jumpEffect) {
    jumpEffect->transform().SetLocalScale({0, 0, 0});
    jumpEffect->SetActive(false);
  }
  if (diamond) diamond->SetActive(false);
}

void Platform::Start() { StartTask(CoroutDestroyIfNotVisible()); }

platform::Task Platform::CoroutDestroyIfNotVisible() {
  if (!gameManager) co_return;
  platform::Transform& own = transform();
  // Before the first point a platform stays where it was placed; later it starts at height 10 and
  // falls to 0.
  if (gameManager->point > 0) {
    platform::Vec3 p = own.position();
    own.SetPosition({p.x, kDropHeight, p.z});
    engine().tweens().MoveAxis(own, 1, 0, kDropSeconds);
  }
  // At 5 points there is still no diamond; from 6 on the chance is 30%. The number is drawn before
  // `diamond` is tested, so a missing one doesn't shift the seeded sequence.
  if (gameManager->point > 5 && Util::GetRandomNumber(0.0f, 100.0f) < kDiamondChance && diamond)
    diamond->SetActive(true);
  co_await platform::WaitForSeconds{2};
  for (;;) {
    if (!gameManager) co_return;
    platform::Camera* camera = gameManager->camGame.get();
    // With the camera at Z 20, a platform at 14 is moved and one at 15 stays.
    if (camera && camera->transform().position().z - own.position().z > kRecycleBehindCamera) {
      DODestroy();
      co_return;  // DODestroy started this task afresh
    }
    co_await platform::WaitForSeconds{0.3f};
  }
}

void Platform::DODestroy() {
  // Old tweens end before the move, or a running spring would pull the platform back to its former
  // place.
  engine().tweens().KillTarget(&gameObject());
  StopAllTasks();
  if (gameManager) gameManager->SpawnPlatform(&gameObject());
  StartTask(CoroutDestroyIfNotVisible());
}

void Platform::OnPlayerBounce() {
  platform::Transform& own = transform();
  const platform::Vec3 p = own.position();
  own.SetPosition(p - platform::Vec3(0, kDip, 0));
  engine().tweens().Move(own, p, 1.5f).SetEase(platform::Ease::kOutElastic);
  if (diamond && diamond->activeInHierarchy()) {
    if (gameManager) gameManager->Add1Diamond();
    // Hidden once handed over, so another landing on this platform doesn't pay twice.
    diamond->SetActive(false);
  }
}

}  // namespace sculptora
