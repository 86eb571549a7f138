// MainMenuUI: the controller of the "Menu" scene, the hub of the app. It
// restores the signed-in state when the scene starts (reusing the sign-in
// the shop client holds in this run, or signing in with the stored token or
// anonymously), shows the user's figures in the profile panel and the
// environments in their list, leads to the other scenes and to the shop's
// pages, and owns sign-out and the reset behind its confirmation.
//
// main_menu_ui.cpp holds the sign-in state, the panels and the navigation;
// main_menu_catalogue.cpp the catalogue's buttons, their previews, the
// raw-or-avatar buttons and where the figure holder stands.
//
// The folders below call up into the menu through the interfaces it fills
// (each becomes the menu's Instance when it starts): the shop client asks
// for CreateButtons, the content loaders for its panels and controls, the
// figure holder for UpdadeIsRawButtonImage, the page buttons and pages for
// SetNormalStateForWebviewButton.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "account/catalogue.h"
#include "account/catalogue_buttons.h"
#include "avatar/figure_holder_menu.h"
#include "content/content_menu.h"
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
                   public ContentMenu,
                   public FigureHolderMenu,
                   public PageButtonHighlights {
 public:
  // The menu of the scene that started last; reads absent once it is gone.
  static platform::WeakRef<MainMenuUI> Instance;

  // Set in the scene.
  platform::WeakRef<platform::GameObject> ItemsParent;  // inside ProfilePanel
  std::shared_ptr<platform::Template> ItemTemplate;     // a figure button
  platform::WeakRef<platform::GameObject> AuthorizationPanel;
  platform::WeakRef<platform::GameObject> ItemsScroll;
  platform::WeakRef<platform::Button> BeeGameButton;
  platform::WeakRef<platform::GameObject> MainMenuWindow;  // carries a SideMenu
  platform::WeakRef<platform::GameObject> SettingsWindow;  // carries a SideMenu
  platform::WeakRef<platform::GameObject> CloseWindowButton;
  platform::WeakRef<SideMenu> CurrentMenu;  // the side menu opened last
  platform::WeakRef<platform::GameObject> SpawnPoint;
  platform::WeakRef<platform::GameObject> CharacterUi;
  platform::WeakRef<platform::GameObject> WalkControls;
  platform::WeakRef<platform::Button> CharactedEditScene;
  platform::WeakRef<platform::Button> ARScene;
  platform::WeakRef<platform::GameObject> EnvironmentBundleParent;
  std::shared_ptr<platform::Template> EnviromentTemplate;  // carries a loader item
  platform::WeakRef<platform::GameObject> ScrollViewEnviroment;
  platform::WeakRef<platform::GameObject> ScrollViewCharacters;
  platform::WeakRef<platform::GameObject> BlackGround;
  platform::WeakRef<platform::Button> BackGround;
  platform::WeakRef<platform::Button> Store;
  platform::WeakRef<platform::Button> Profile;
  platform::WeakRef<platform::Button> BackFromProfile;
  platform::WeakRef<platform::Button> Termine;
  platform::WeakRef<platform::Button> Printer3D;
  platform::WeakRef<platform::Button> EditProfile;
  platform::WeakRef<platform::Button> FaceScan;
  platform::WeakRef<platform::Button> ExitProfile;
  platform::WeakRef<platform::Button> OrdersButton;
  platform::WeakRef<platform::Button> ContactButton;
  platform::WeakRef<platform::Button> ButtonForIsRaw;
  platform::WeakRef<platform::Button> ButtonForAvaModel;
  platform::WeakRef<platform::GameObject> ProfilePanel;
  platform::WeakRef<platform::Text> userNameText;
  platform::WeakRef<platform::Text> userEmailText;
  platform::WeakRef<platform::GameObject> ProfileExitPanel;
  platform::WeakRef<platform::Button> NoButtonExitProfile;
  platform::WeakRef<platform::Button> YesButtonExitProfile;
  std::string NormalProfile;  // the Profile button's picture while the panel is closed
  std::string OpenedProfile;  // ... and while it is open
  std::vector<platform::WeakRef<WebviewButtonOpener>> allWebviewButtonOpener;
  // The message of a sign-in that failed for a reason other than 401, with
  // the reason and a Retry button that signs in again.
  platform::WeakRef<platform::GameObject> SignInErrorPanel;
  platform::WeakRef<platform::Text> SignInErrorText;
  platform::WeakRef<platform::Button> RetrySignInButton;

  // Made by the menu, in creation order.
  std::vector<platform::WeakRef<platform::GameObject>> EnvironmentButtons;
  std::vector<platform::WeakRef<platform::GameObject>> ModelsButtons;

  // Sign-in state, profile panel, sign-out, reset.
  void Login();
  void LoginSucces();
  void LoginError(std::string text);
  void RetrySignIn();
  void UpdateUserInfo();
  void CheckProfileBtn();
  void SwapProfileSprite() override;
  void Exit();
  void ClearLoginPassword();
  void ToggleProfileExitPanel();
  void ResetEverything();

  // Side menus and panels.
  void OpenMainMenu();
  void OpenSettings();
  void HideCurrentMenu();
  void ActivateCharacteUI() override;
  void ActivateCharacteListUI() override;
  void ActivateScrollViewEnviroment();
  void ActivateScrollViewCharacters();
  void ActivateBlackGround(bool flag) override;
  void ActivateWalkControls();
  void SetNormalStateForWebviewButton() override;
  void StartBeeGame();

  // The catalogue's buttons (main_menu_catalogue.cpp).
  void CheckAndCreateItems();
  void CreateButtons(const std::vector<ModelItem>& database) override;
  void CreateEnvironmentButtons();
  // Fills a picture from an http or https address; anything else, a failed
  // download or a picture that cannot be read leaves what it showed (the
  // template's placeholder) and logs "error loading texture".
  platform::Task LoadPreviewImage(platform::WeakRef<platform::RawImage> source, std::string path);
  void DestroyUnusedelements();
  void UpdadeIsRawButtonImage() override;
  // Where the figure holder stands when the menu starts.
  void PlaceFigureHolder();

  // What is on its way: the sign-in request and the preview pictures.
  bool signingIn() const { return login_task_.running(); }
  int previewsPending() const;

  // ContentMenu.
  platform::GameObject* environmentListPanel() override { return ScrollViewEnviroment.get(); }
  platform::GameObject* profilePanel() override { return ProfilePanel.get(); }

  void Start() override;

 private:
  void InitButtons();
  // Sets the panel active when it is there.
  static void Show(const platform::WeakRef<platform::GameObject>& panel, bool active);
  static void Toggle(const platform::WeakRef<platform::GameObject>& panel);
  void Bind(const platform::WeakRef<platform::Button>& button, void (MainMenuUI::*action)());

  platform::TaskHandle login_task_;
  std::vector<platform::TaskHandle> preview_tasks_;
};

}  // namespace sculptora
