// MenuBack: a button that returns to the main menu through the scene loader.
#pragma once

#include "platform/core/component.h"

namespace sculptora {

class MenuBack : public platform::ComponentBase<MenuBack> {
 public:
  void OnCreated() override;
};

}  // namespace sculptora
