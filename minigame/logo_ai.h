// LogoAI: the timer of a logo screen that opens the game level: `logoTime`
// seconds after its object is made, the level is loaded. No scene of the
// app holds one yet; it must never sit in the game level itself, which it
// would reload every few seconds.
#pragma once

#include "platform/core/component.h"

namespace sculptora {

class LogoAI : public platform::ComponentBase<LogoAI> {
 public:
  float logoTime = 4;

  void loadGame();
  void OnCreated() override;
};

}  // namespace sculptora
