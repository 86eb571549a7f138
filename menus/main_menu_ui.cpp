// Sections: start-up; sign-in and the profile panel; sign-out and reset;
// side menus and panels; the navigation table.
#include "menus/main_menu_ui.h"

#include "account/api_controller.h"
#include "account/supported_devices.h"
#include "avatar/avo_character.h"
#include "content/asset_bundle_loader.h"
#include "menus/side_menu.h"
#include "platform/engine/engine.h"
#include "platform/net/package_cache.h"
#include "platform/net/web_client.h"
#include "platform/prefs/preference_store.h"
#include "shell/loading_canvas.h"
#include "shell/preference_keys.h"
#include "shell/scene_names.h"
#include "webpages/web_view_controller.h"
#include "webpages/webview_button_opener.h"

namespace sculptora {

using platform::WeakRef;

WeakRef<MainMenuUI> MainMenuUI::Instance;

namespace {

// With no loading canvas the request is dropped and the current scene stays.
void LoadThroughLoader(std::string_view scene, bool showWebView = false) {
  if (LoadingCanvas::Instance) LoadingCanvas::Instance->LoadScene(std::string(scene), showWebView);
}

void CloseWebPage() {
  if (WebViewController::Instance) WebViewController::Instance->DestroyWebView();
}

// An error text as a sentence for the failure message: a capital first
// letter, two lines at most.
std::string ReasonForScreen(const std::string& text) {
  // Counted in bytes, not characters, so text with accented letters is cut after fewer letters.
  constexpr size_t kMax = 110;
  if (text.empty()) return "The shop did not answer.";
  std::string shown = text.substr(0, kMax);
  if (shown.size() < text.size()) {
    // Not in the middle of a UTF-8 sequence.
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
    // The last byte is now plain ASCII, which stays, or the first byte of a sequence whose tail is
    // gone, which goes. A whole character at the cut is dropped as well: if bytes 109 and 110 are
    // the two bytes of "é", the text ends at byte 108.
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
    shown += "…";
  }
  // There is always a first byte here: empty text has returned above, and cut text ends in the
  // ellipsis. Only a to z are raised.
  if (char& first = shown.front(); first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
  return shown;
}

}  // namespace

// ---- start-up ------------------------------------------------------------------

void MainMenuUI::Start() {
  // One menu is published under four types. This comes first so that whatever the calls below set
  // off can already find it.
  Instance = this;
  PageButtonHighlights::Instance = this;
  ContentMenu::Instance = this;
  FigureHolderMenu::Instance = this;
  CheckAndCreateItems();
  engine().screen().set_orientation(platform::ScreenOrientation::kPortrait);
  Login();
  QuormelSupportedDevices::Refresh(engine());
  PlaceFigureHolder();
  // Must run once for each menu: a second run would add every listener again, and a toggle called
  // twice by one tap undoes itself.
  InitButtons();
  UpdadeIsRawButtonImage();
}

// ---- sign-in and the profile panel -----------------------------------------------

void MainMenuUI::Login() {
  APIController* shop = APIController::Instance.get();
  if (!shop) {
    engine().log().Error("MainMenuUI.Login: there is no shop client in this scene");
    return;
  }
  // Still signed in from before: no request is sent and the success path runs at once. The
  // character UI is shown here, not in LoginSucces.
  if (shop->IsLoginned) {
    ActivateCharacteUI();
    LoginSucces();
    return;
  }
  platform::PreferenceStore& prefs = engine().preferences();
  std::string login = prefs.GetString(preference_keys::kLogin);
  std::string password = prefs.GetString(preference_keys::kPassword);
  std::string token = prefs.GetString(preference_keys::kToken);
  engine().log().Info("login = " + login);
  // Weak, so that an answer arriving after the menu has gone is ignored.
  WeakRef<MainMenuUI> self(this);
  // The task is the menu's: leaving the scene before the answer drops it.
  login_task_ = StartTask(shop->Login(
      [self] {
        if (self) self->LoginSucces();
      },
      [self](std::string text) {
        if (self) self->LoginError(std::move(text));
      },
      std::move(login), std::move(password), std::move(token)));
}

void MainMenuUI::LoginSucces() {
  Show(SignInErrorPanel, false);
  UpdateUserInfo();
  Show(AuthorizationPanel, false);
  Show(ItemsScroll, true);
  CreateEnvironmentButtons();
  // The remembered figure and environment are asked for last, after the environment buttons have
  // been made.
  if (AssetBundleLoader* loader = AssetBundleLoader::Instance.get()) {
    loader->CheckLastRememberedModel();
    loader->CheckLastRememberedEnviroment();
  }
}

// The text is either exactly "401" or a message for the player: "connection refused" appears as
// "Connection refused".
void MainMenuUI::LoginError(std::string text) {
  // Nothing else would take the download overlay down: the figure it
  // waits for cannot come without a catalogue.
  if (LoadingCanvas::Instance) LoadingCanvas::Instance->DeActivateLoadResources();
  // A rejected token ends in the sign-in page of "StartScene" at once.
  if (text == "401") return;
  // The menu stays as it is, with what it has, and says what happened.
  if (SignInErrorText) SignInErrorText->text = ReasonForScreen(text);
  Show(SignInErrorPanel, true);
}

// The overlay goes up before Login because a failed answer takes it down again through LoginError.
void MainMenuUI::RetrySignIn() {
  Show(SignInErrorPanel, false);
  if (LoadingCanvas::Instance) LoadingCanvas::Instance->ActivateLoadResources();
  Login();
}

// With no shop client both texts are emptied, so the last user's details do not stay on screen.
void MainMenuUI::UpdateUserInfo() {
  const UserInfo* user = APIController::Instance ? &APIController::Instance->userInfo : nullptr;
  if (userNameText) userNameText->text = user ? user->username : "";
  if (userEmailText) userEmailText->text = user ? user->email : "";
}

// The stored token decides. With one, the call opens or closes the profile panel; without one, it
// opens the sign-in page and leaves the rest to the chain below.
void MainMenuUI::CheckProfileBtn() {
  if (engine().preferences().HasKey(preference_keys::kToken)) {
    if (WebViewController::Instance) WebViewController::Instance->UnSubscribeAndDestroyWebview();
    UpdateUserInfo();
    Toggle(ProfilePanel);
    // Must follow Toggle, since the sprite is chosen from the panel's new state.
    SwapProfileSprite();
    return;
  }
  // Runs when the sign-in page reports back, with the credentials it has
  // just stored (or none). The buttons go before the new answer comes.
  WeakRef<MainMenuUI> self(this);
  // The order matters. IsLoginned is cleared first, or Login would take its shortcut for a
  // signed-in player. CheckProfileBtn then opens the panel if a token was stored, and otherwise
  // starts the sign-in page again. The menu is tested before each of its steps, as it may be gone
  // by the time the page reports, while the shop client is handled even then.
  auto chain = [self] {
    if (APIController::Instance) APIController::Instance->IsLoginned = false;
    if (self) self->Login();
    if (self) self->CheckProfileBtn();
    if (self) self->DestroyUnusedelements();
    if (APIController::Instance) APIController::Instance->ClearData();
  };
  if (WebViewController::Instance) WebViewController::Instance->GoClick(chain, false);
}

// A missing profile panel counts as closed and gives the normal picture.
void MainMenuUI::SwapProfileSprite() {
  if (!Profile) return;
  if (auto* picture = Profile->gameObject().GetComponent<platform::Image>())
    picture->sprite = ProfilePanel && ProfilePanel->activeSelf() ? OpenedProfile : NormalProfile;
}

// ---- sign-out and reset ----------------------------------------------------------

void MainMenuUI::Exit() {
  // Milder than ResetEverything: the other preferences and the package cache are kept.
  if (WebViewController::Instance) WebViewController::Instance->ClearCookies();
  ClearLoginPassword();  // the token stays: the next sign-in sends it again
  LoadThroughLoader(scene_names::kStartScene, false);
}

void MainMenuUI::ClearLoginPassword() {
  engine().preferences().DeleteKey(preference_keys::kLogin);
  engine().preferences().DeleteKey(preference_keys::kPassword);
}

void MainMenuUI::ToggleProfileExitPanel() { Toggle(ProfileExitPanel); }

// The token goes with the other preferences, so the next start finds no stored credentials. The
// scene is changed last, after all stored state has been cleared, and the loader is asked to show
// the web view.
void MainMenuUI::ResetEverything() {
  engine().preferences().DeleteAll();
  engine().web().packageCache().Clear();
  if (WebViewController::Instance) WebViewController::Instance->ClearCookies();
  LoadThroughLoader(scene_names::kStartScene, true);
}

// ---- side menus and panels ---------------------------------------------------------

void MainMenuUI::OpenMainMenu() {
  if (MainMenuWindow) {
    MainMenuWindow->SetActive(true);
    // If the window has no SideMenu, CurrentMenu is empty and HideCurrentMenu does nothing.
    CurrentMenu = MainMenuWindow->GetComponent<SideMenu>();
  }
  Show(CloseWindowButton, true);
}

// Takes over CurrentMenu, so the next HideCurrentMenu closes the settings and not the main menu.
// CloseWindowButton is left as it is; OpenMainMenu is what shows it.
void MainMenuUI::OpenSettings() {
  if (!SettingsWindow) return;
  SettingsWindow->SetActive(true);
  CurrentMenu = SettingsWindow->GetComponent<SideMenu>();
}

void MainMenuUI::HideCurrentMenu() {
  if (!CurrentMenu) return;
  // Copied so that the callback needs only the button, not the menu. The button is hidden when
  // CloseWindow runs the callback.
  WeakRef<platform::GameObject> catcher = CloseWindowButton;
  CurrentMenu->CloseWindow([catcher] {
    if (catcher) catcher->SetActive(false);
  });
}

void MainMenuUI::ActivateCharacteUI() { Show(CharacterUi, true); }

void MainMenuUI::ActivateCharacteListUI() {}

void MainMenuUI::ActivateScrollViewEnviroment() { Toggle(ScrollViewEnviroment); }

void MainMenuUI::ActivateScrollViewCharacters() { Toggle(ScrollViewCharacters); }

void MainMenuUI::ActivateBlackGround(bool flag) { Show(BlackGround, flag); }

void MainMenuUI::ActivateWalkControls() {
  // There is nowhere to walk without an environment, so the controls then keep their state.
  if (!AssetBundleLoader::Instance || !AssetBundleLoader::Instance->Environment) return;
  Toggle(WalkControls);
}

void MainMenuUI::SetNormalStateForWebviewButton() {
  for (const auto& opener : allWebviewButtonOpener)
    if (opener) opener->DisableHoverState();
}

void MainMenuUI::StartBeeGame() {
  CloseWebPage();
  LoadThroughLoader(scene_names::kGame);
}

// A panel that the scene leaves unset is skipped, so callers need no test of their own.
void MainMenuUI::Show(const WeakRef<platform::GameObject>& panel, bool active) {
  if (panel) panel->SetActive(active);
}

// Goes by the panel's own flag, so a panel under a hidden parent still changes.
void MainMenuUI::Toggle(const WeakRef<platform::GameObject>& panel) {
  if (panel) panel->SetActive(!panel->activeSelf());
}

// ---- the navigation table -----------------------------------------------------------

void MainMenuUI::Bind(const WeakRef<platform::Button>& button, void (MainMenuUI::*action)()) {
  if (!button) return;
  // The action is a member pointer called through a weak reference, so a tap after the menu is
  // destroyed does nothing.
  button->onClick.AddListener([self = WeakRef<MainMenuUI>(this), action] {
    if (self) (self.get()->*action)();
  });
}

void MainMenuUI::InitButtons() {
  // Page operations of the web-view controller, which outlives the menu.
  auto page = [](const WeakRef<platform::Button>& button, void (WebViewController::*open)()) {
    if (!button) return;
    // The controller is looked up at each tap, not now, so it may be created or replaced after the
    // buttons are wired.
    button->onClick.AddListener([open] {
      if (WebViewController::Instance) (WebViewController::Instance.get()->*open)();
    });
  };
  page(ContactButton, &WebViewController::ContactUs);
  Bind(BeeGameButton, &MainMenuUI::StartBeeGame);
  if (CharactedEditScene)
    CharactedEditScene->onClick.AddListener([] {
      CloseWebPage();
      LoadThroughLoader(scene_names::kCharacterEditor);
    });
  if (ButtonForIsRaw)
    ButtonForIsRaw->onClick.AddListener([] {
      if (WebViewController::Instance && AvoCharacter::Instance)
        WebViewController::Instance->UpdateModel(AvoCharacter::Instance->scan_id);
    });
  if (ARScene)
    ARScene->onClick.AddListener([] {
      // A kinematic body is not moved by gravity or forces, so the figure is switched over before
      // the scene change begins.
      if (AvoCharacter::Instance) AvoCharacter::Instance->RigidBodyKinematicStatus(true);
      LoadThroughLoader(scene_names::kARWrapper);
    });
  page(Store, &WebViewController::OpenStore);
  Bind(Profile, &MainMenuUI::CheckProfileBtn);
  page(EditProfile, &WebViewController::OpenProfile);
  // Shares its handler with the profile button: with a token stored, one tap opens the panel and
  // the next closes it.
  Bind(BackFromProfile, &MainMenuUI::CheckProfileBtn);
  page(Termine, &WebViewController::OpenTermine);
  page(Printer3D, &WebViewController::OpenPrinter3D);
  Bind(BackGround, &MainMenuUI::ActivateScrollViewEnviroment);
  if (FaceScan)
    FaceScan->onClick.AddListener([] {
      CloseWebPage();
      // Hidden before leaving; PlaceFigureHolder switches the holder on again when a menu next
      // starts.
      if (AvoCharacter::Instance) AvoCharacter::Instance->gameObject().SetActive(false);
      LoadThroughLoader(scene_names::kGallery);
    });
  // This button and the No button share one toggle, which opens the question and closes it again.
  // Only Yes goes further, and it runs the full reset, not Exit.
  Bind(ExitProfile, &MainMenuUI::ToggleProfileExitPanel);
  Bind(NoButtonExitProfile, &MainMenuUI::ToggleProfileExitPanel);
  Bind(YesButtonExitProfile, &MainMenuUI::ResetEverything);
  page(OrdersButton, &WebViewController::OpenOrders);
  Bind(RetrySignInButton, &MainMenuUI::RetrySignIn);
}

}  // namespace sculptora
