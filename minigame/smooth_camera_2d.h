// SmoothCamera2D: the game camera's follow. It keeps the figure centred
// sideways (smoothed at `speed` per second), its own height fixed, and a
// fixed offset `z` from the figure along Z.
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace platform {
class Camera;
}

namespace sculptora {

class SmoothCamera2D : public platform::ComponentBase<SmoothCamera2D> {
 public:
  float speed = 5;
  platform::WeakRef<platform::GameObject> target;
  float y = 0;
  float z = 0;
  platform::WeakRef<platform::Camera> cam;

  void OnCreated() override;
  void Update() override;
};

}  // namespace sculptora
