#include "menus/main_menu_ui.h"

#include "menus/side_menu.h"
#include "platform/engine/engine.h"
#include "platform/net/web_client.h"
#include "webpages/webview_button_opener.h"

namespace sculptora {

using platform::WeakRef;

WeakRef<MainMenuUI> MainMenuUI::Instance;

void MainMenuUI::Start() {
  Instance = this;
  PageButtonHighlights::Instance = this;
}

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

namespace sculptora {

void MainMenuUI::CreateButtons(const std::vector<ModelItem>& database) {
  if (!ItemTemplate || !ItemsParent) return;
  for (const ModelItem& item : database) {
    platform::GameObject* button = engine().Instantiate(*ItemTemplate, ItemsParent.get());
    if (auto* label = button->GetComponentInChildren<platform::Text>(true)) label->text = item.title;
    platform::WeakRef<platform::RawImage> picture =
        button->GetComponentInChildren<platform::RawImage>(true);
    StartTask(LoadPreviewImage(picture, item.preview_url));
    ModelsButtons.emplace_back(button);
  }
}

platform::Task MainMenuUI::LoadPreviewImage(platform::WeakRef<platform::RawImage> source,
                                            std::string path) {
  if (path.empty()) co_return;
  auto request = engine().web().Get(path, platform::ResponseKind::kTexture);
  co_await engine().web().Send(request);
  if (!request->succeeded()) {
    engine().log().Error("error loading texture");
    co_return;
  }
  if (source) source->texture = request->texture();
}

}  // namespace sculptora
