#include "menus/main_menu_ui.h"

#include "menus/side_menu.h"
#include "webpages/webview_button_opener.h"

namespace sculptora {

using platform::WeakRef;

WeakRef<MainMenuUI> MainMenuUI::Instance;

void MainMenuUI::Start() { Instance = this; }

void MainMenuUI::OpenMainMenu() {
  if (MainMenuWindow) {
    MainMenuWindow->SetActive(true);
    CurrentMenu = MainMenuWindow->GetComponent<SideMenu>();
  }
  if (CloseWindowButton) CloseWindowButton->SetActive(true);
}

void MainMenuUI::OpenSettings() {
  if (!SettingsWindow) return;
  SettingsWindow->SetActive(true);
  CurrentMenu = SettingsWindow->GetComponent<SideMenu>();
}

void MainMenuUI::HideCurrentMenu() {
  if (!CurrentMenu) return;
  WeakRef<platform::GameObject> catcher = CloseWindowButton;
  CurrentMenu->CloseWindow([catcher] {
    if (catcher) catcher->SetActive(false);
  });
}

void MainMenuUI::SetNormalStateForWebviewButton() {
  for (const auto& opener : allWebviewButtonOpener)
    if (opener) opener->DisableHoverState();
}

}  // namespace sculptora
