// SideMenu: a panel that slides in from the left each time it is shown and
// slides out before it hides, running an optional follow-up just before.
#pragma once

#include <functional>

#include "platform/core/component.h"

namespace sculptora {

class SideMenu : public platform::ComponentBase<SideMenu> {
 public:
  // Fixed slide distance along x, in layout units (not a screen fraction).
  static constexpr float kSlideDistance = 761;

  float OpenSpeed = 0.3f;                // seconds of each slide
  std::function<void()> CurrentAction;  // follow-up of the close in progress

  void CloseWindow(std::function<void()> _action);
  // Close, then open the main menu's settings menu.
  void OpenSettings();
  // Close, then open the shop's account page / orders page in the web view.
  void OpenProfile();
  void OpenPurchases();

  void OnEnabled() override;
};

}  // namespace sculptora
