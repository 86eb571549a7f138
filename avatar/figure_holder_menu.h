// FigureHolderMenu: what the figure holder (and the avatar-package loader
// above it) asks of the main menu: to show which kind of figure is current
// on its raw-or-avatar button. The main menu implements it and, when it
// starts, becomes Instance (as it becomes MainMenuUI::Instance).
#pragma once

#include "platform/core/object.h"

namespace sculptora {

class FigureHolderMenu {
 public:
  static platform::WeakInterface<FigureHolderMenu> Instance;

  virtual void UpdadeIsRawButtonImage() = 0;

 protected:
  ~FigureHolderMenu() = default;
};

}  // namespace sculptora
