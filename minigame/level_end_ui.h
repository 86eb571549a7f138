// LevelEndUI: fills an end-of-run panel with the run's results each time the
// panel is shown: the diamonds of the run ("+2"), the best score and the
// run's points.
#pragma once

#include "platform/core/component.h"

namespace platform {
class Label;
}

namespace sculptora {

class LevelEndUI : public platform::ComponentBase<LevelEndUI> {
 public:
  platform::WeakRef<platform::Label> bestLabel;
  platform::WeakRef<platform::Label> currentLabel;
  platform::WeakRef<platform::Label> diamantLabel;

  void displayUI();
  void OnEnabled() override { displayUI(); }
};

}  // namespace sculptora
