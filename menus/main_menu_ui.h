// MainMenuUI: the controller of the "Menu" scene. This part holds its
// class-wide instance, its slide-in menus and the highlight reset of the
// web-page buttons.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace sculptora {

class SideMenu;
class WebviewButtonOpener;

class MainMenuUI : public platform::ComponentBase<MainMenuUI> {
 public:
  // The menu of the scene that started last; reads absent once it is gone.
  static platform::WeakRef<MainMenuUI> Instance;

  // Set in the scene.
  platform::WeakRef<platform::GameObject> MainMenuWindow;   // carries a SideMenu
  platform::WeakRef<platform::GameObject> SettingsWindow;   // carries a SideMenu
  platform::WeakRef<platform::GameObject> CloseWindowButton;
  std::vector<platform::WeakRef<WebviewButtonOpener>> allWebviewButtonOpener;

  platform::WeakRef<SideMenu> CurrentMenu;  // the side menu opened last

  void OpenMainMenu();
  void OpenSettings();
  void HideCurrentMenu();
  void SetNormalStateForWebviewButton();

  void Start() override;
};

}  // namespace sculptora
