// BackgroundAI: one piece of the game level's background chain. A piece
// that falls more than `distanseFromObject` behind the game camera jumps
// to the front of the chain.
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace sculptora {

class BackgroundAI : public platform::ComponentBase<BackgroundAI> {
 public:
  static inline int backCount = 3;
  static inline float distanseFromObject = 70;

  platform::WeakRef<platform::GameObject> camTR;

  void Start() override;
  void Update() override;
};

}  // namespace sculptora
