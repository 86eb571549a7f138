// ShowFPS: writes the frame rate into a label twice a second.
#pragma once

#include "platform/core/component.h"
#include "platform/ui/widgets.h"

namespace sculptora {

class ShowFPS : public platform::ComponentBase<ShowFPS> {
 public:
  float updateInterval = 0.5f;
  float accum = 0;  // per-frame rates summed over the current interval
  int frames = 0;
  float timeleft = 0;
  platform::WeakRef<platform::Label> fpsLabel;

  void Start() override { timeleft = updateInterval; }
  void Update() override;
};

// NewBehaviourScript: a layout probe that logs the height of its UI element.
class NewBehaviourScript : public platform::ComponentBase<NewBehaviourScript> {
 public:
  void ChaeckH();
};

}  // namespace sculptora
