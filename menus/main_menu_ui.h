// MainMenuUI: the controller of the "Menu" scene. This part holds its
// class-wide instance, its slide-in menus, the highlight reset of the
// web-page buttons, and the figure buttons made from a catalogue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "account/catalogue.h"
#include "account/catalogue_buttons.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/template.h"
#include "platform/ui/widgets.h"
#include "webpages/page_button_highlights.h"

namespace sculptora {

class SideMenu;
class WebviewButtonOpener;

class MainMenuUI : public platform::ComponentBase<MainMenuUI>,
                   public CatalogueButtons,
                   public PageButtonHighlights {
 public:
  // The menu of the scene that started last; reads absent once it is gone.
  static platform::WeakRef<MainMenuUI> Instance;

  // Set in the scene.
  platform::WeakRef<platform::GameObject> ItemsParent;
  std::shared_ptr<platform::Template> ItemTemplate;  // a figure button
  platform::WeakRef<platform::GameObject> MainMenuWindow;   // carries a SideMenu
  platform::WeakRef<platform::GameObject> SettingsWindow;   // carries a SideMenu
  platform::WeakRef<platform::GameObject> CloseWindowButton;
  std::vector<platform::WeakRef<WebviewButtonOpener>> allWebviewButtonOpener;

  platform::WeakRef<SideMenu> CurrentMenu;  // the side menu opened last
  std::vector<platform::WeakRef<platform::GameObject>> ModelsButtons;  // made by CreateButtons

  void OpenMainMenu();
  void OpenSettings();
  void HideCurrentMenu();
  void SetNormalStateForWebviewButton() override;
  // One figure button per entry under ItemsParent, showing its title and
  // its preview picture. (Tapping it loads the figure once the content
  // loaders are in; until then the buttons only show the catalogue.)
  void CreateButtons(const std::vector<ModelItem>& database) override;
  // Fills a picture from an address; the picture keeps what it showed when
  // the download fails.
  platform::Task LoadPreviewImage(platform::WeakRef<platform::RawImage> source, std::string path);

  void Start() override;
};

}  // namespace sculptora
