/*
 * Makes an endless background out of a few pieces by moving each one forward once the camera has
 * left it behind. A piece that finds no game camera at its start stays where it is.
 */
#include "minigame/background_ai.h"

#include "minigame/game_manager.h"
#include "platform/render/camera.h"

namespace sculptora {

void BackgroundAI::Start() {
  if (GameManager::instanse && GameManager::instanse->camGame)
    camTR = &GameManager::instanse->camGame->gameObject();
}

void BackgroundAI::Update() {
  if (!camTR) return;
  platform::Transform& own = transform();
  platform::Vec3 p = own.position();
  if (camTR->transform().position().z - p.z > distanseFromObject) {
    // With the defaults, a piece at z 0 moves to 70 * 3 = 210 once the camera is past 70.
    p.z += distanseFromObject * static_cast<float>(backCount);
    own.SetPosition(p);
  }
}

}  // namespace sculptora
