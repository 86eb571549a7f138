// WalkingFloor: the invisible floor of the walking controls. The walker's
// body is dynamic from its first 1.5 s on, and where no environment is
// shown nothing would hold it; this floor (a wide box collider on its own
// object) does, and steps aside while an environment is shown, whose own
// ground the figure then walks on, up and down.
#pragma once

#include <functional>

#include "platform/core/component.h"

namespace sculptora {

class WalkingFloor : public platform::ComponentBase<WalkingFloor> {
 public:
  // Whether an environment is shown now; unset, the floor always holds.
  std::function<bool()> environmentShown;

  void Update() override;
};

}  // namespace sculptora
