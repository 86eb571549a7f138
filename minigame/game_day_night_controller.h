// GameDayNightController: day and night of the game level, alternating each
// time the run's points reach a multiple of 40. The scene's own sky, fog and
// ambient light hold until the first change, which brings night.
#pragma once

#include <memory>

#include "platform/core/component.h"

namespace platform {
class Material;
}

namespace sculptora {

class GameDayNightController : public platform::ComponentBase<GameDayNightController> {
 public:
  std::shared_ptr<platform::Material> daySkybox;
  std::shared_ptr<platform::Material> nightSkybox;
  bool day = true;

  void ChangeSkyBox();
};

}  // namespace sculptora
