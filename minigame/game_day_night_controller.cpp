/*
 * Switches sky, fog colour and ambient light together between two looks, at once and without a
 * fade.
 */
#include "minigame/game_day_night_controller.h"

#include "platform/engine/engine.h"
#include "platform/render/camera.h"

namespace sculptora {

void GameDayNightController::ChangeSkyBox() {
  // Keeps the state before the flip: the branches below go by the look being left, not the one
  // being entered.
  const bool was_day = day;
  day = !day;
  platform::RenderSettings& sky = engine().renderSettings();
  if (was_day) {
    sky.skybox = nightSkybox;
    sky.fogColor = {0, 0, 0, 1};
    sky.ambientSkyColor = platform::Color::Black();
  } else {
    sky.skybox = daySkybox;
    sky.fogColor = {0.67f, 0.55f, 0, 1};
    sky.ambientSkyColor = platform::Color::White();
  }
}

}  // namespace sculptora
