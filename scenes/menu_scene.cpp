// "Menu": the main menu. Over the 3D stage (the figure holder at the
// origin in a dark studio, turning with a drag) lie, bottom to top: the top
// bar; the figure's controls; the environment list; the profile panel with
// the user and his figures; the side menus; the reset confirmation and the
// sign-in failure message. The scene also holds the shop client and the
// content objects (persistent once made).
//
// Sections: the stage; the top bar; the figure's controls; the lists and
// their button templates; the profile panel; the side menus; the dialogs;
// the scene and its wiring.
#include "account/api_controller.h"
#include "content/asset_bundle_loader.h"
#include "content/asset_bundle_loader_item.h"
#include "menus/camera_controller.h"
#include "menus/main_menu_ui.h"
#include "menus/side_menu.h"
#include "platform/ui/grid_layout.h"
#include "scenes/menu_kit.h"
#include "scenes/scenes.h"
#include "scenes/walk_controls.h"
#include "shell/loading_canvas.h"
#include "shell/scene_names.h"
#include "webpages/web_view_controller.h"
#include "webpages/webview_button_opener.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;
using namespace menu_kit;

namespace {

// A higher order lies on top: side menus cover the main menu, and dialogs cover both. The steps of
// ten leave room for canvases between them.
constexpr int kMenuCanvasOrder = 10;
constexpr int kSideMenuCanvasOrder = 20;
constexpr int kDialogCanvasOrder = 30;

// ---- the stage ---------------------------------------------------------------------

void BuildStage(Engine& engine, MainMenuUI& menu) {
  // FigureCamera needs somewhere to put its target object; the menu itself has no use for it, so
  // the pointer is dropped here.
  GameObject* target = nullptr;
  FigureCamera(engine, 4.5f, 0.6f, target);
  menu.SpawnPoint = MakeObject(engine, "SpawnPoint");
  // Dome and floor hang under one object, so the menu can switch the whole studio through this one
  // field.
  menu.BlackGround = StudioBackdrop(engine, "BlackGround");
}

// ---- the top bar -------------------------------------------------------------------

void BuildTopBar(Engine& engine, GameObject* root, MainMenuUI& menu) {
  // All positions inside are measured from the bar's corner, which is also the screen's. The outer
  // buttons keep equal margins: the menu button starts at 24 and the profile button ends at 1056
  // of 1080.
  platform::Image* bar = MakeImage(engine, "TopBar", root, TopLeft(0, 0, 1080, 150), "menu_top_bar");
  GameObject* b = &bar->gameObject();
  RoundButton(engine, "MainMenuButton", b, TopLeft(24, 15, 120, 120), "menu")
      ->onClick.AddSceneListener(&menu, &MainMenuUI::OpenMainMenu);
  // A decoration; touches pass through it to the bar.
  MakeImage(engine, "Logo", b, TopLeft(352, 39, 72, 72), "logo")->raycastTarget = false;
  Label(engine, "Title", b, TopLeft(440, 40, 320, 72), "Sculptora", 56);
  platform::Image* profile = MakeImage(engine, "Profile", b, TopLeft(936, 15, 120, 120), "profile_normal");
  // The profile button is handed over without a listener, along with the names of its two
  // pictures.
  menu.Profile = profile->gameObject().AddComponent<platform::Button>();
  menu.NormalProfile = "profile_normal";
  menu.OpenedProfile = "profile_open";
}

// ---- the figure's controls -------------------------------------------------------------

void BuildCharacterUi(Engine& engine, GameObject* root, MainMenuUI& menu) {
  // Starts hidden and holds the order and dress buttons, the dock and the walking stick, so that
  // the controls for a figure appear and disappear together.
  GameObject* ui = MakeUi(engine, "CharacterUi", root, Box::Fill(), false);
  menu.CharacterUi = ui;
  // Only the raw scan's or only the avatar's button shows, in one place.
  menu.ButtonForIsRaw = PillButton(engine, "ButtonForIsRaw", ui, TopLeft(240, 1372, 600, 112), "Order this print",
                                   PillStyle::kAccent, "bag");
  platform::Button* avatar = PillButton(engine, "ButtonForAvaModel", ui, TopLeft(240, 1372, 600, 112),
                                        "Dress up your avatar", PillStyle::kAccent, "pencil");
  // Both singletons are looked up at the press and either may be absent. The web view is destroyed
  // before the scene change starts; without a loading canvas the press does nothing more.
  avatar->onClick.AddSceneListener([] {
    if (WebViewController::Instance) WebViewController::Instance->DestroyWebView();
    if (LoadingCanvas::Instance) LoadingCanvas::Instance->LoadScene(std::string(scene_names::kCharacterEditor), false);
  });
  menu.ButtonForAvaModel = avatar;

  platform::Image* dock = MakeImage(engine, "Dock", ui, TopLeft(0, 1540, 1080, 380), "menu_top_bar");
  // The dock catches touches in the gaps between its buttons. The orbit camera ignores touches
  // over controls, so a press that just misses a button does not turn the figure.
  dock->raycastTarget = true;
  GameObject* d = &dock->gameObject();
  constexpr float kSize = 150, kTop = 44;
  // Five buttons 150 wide at a pitch of 202.5, with 60 free on both sides: the last one ends at
  // 870 + 150 = 1020. Another button means working out the whole row again.
  const float xs[] = {60, 262.5f, 465, 667.5f, 870};
  platform::Button* viewer = CaptionedButton(engine, "ViewerButton", d, xs[0], kTop, kSize, "cube", "3D view");
  // Leaves the menu in the same way as the avatar button: web view first, then the scene.
  viewer->onClick.AddSceneListener([] {
    if (WebViewController::Instance) WebViewController::Instance->DestroyWebView();
    if (LoadingCanvas::Instance) LoadingCanvas::Instance->LoadScene(std::string(scene_names::kViewer), false);
  });
  // AR, game and scenery are handed to the menu without a listener, while the 3D view and walk
  // buttons are wired on the spot.
  menu.ARScene = CaptionedButton(engine, "ARScene", d, xs[1], kTop, kSize, "ar", "AR");
  menu.BeeGameButton = CaptionedButton(engine, "BeeGameButton", d, xs[2], kTop, kSize, "game", "Game");
  menu.BackGround = CaptionedButton(engine, "BackGround", d, xs[3], kTop, kSize, "landscape", "Scenery");
  CaptionedButton(engine, "WalkButton", d, xs[4], kTop, kSize, "walk", "Walk")
      ->onClick.AddSceneListener(&menu, &MainMenuUI::ActivateWalkControls);

  // The stick at the lower left, over the stage; "Walk" shows it.
  menu.WalkControls = BuildWalkControls(engine, ui, {190, 690}, false);
  // The editor's own button, beside a raw scan's (an avatar's button is the way in).
  menu.CharactedEditScene = RoundButton(engine, "CharactedEditScene", ui, TopLeft(930, 1368, 120, 120), "pencil");
}

// ---- the lists and their button templates -------------------------------------------

// A figure card: the preview over a neutral placeholder, the title under it.
std::shared_ptr<platform::Template> FigureButtonTemplate(Engine& engine) {
  // The function fills the template's root object. Its inner boxes are fixed numbers made for a
  // 468 x 560 card, so the size here, the grid's cell size and the boxes have to change together.
  return platform::Template::Build(engine, "FigureButton", [&engine](GameObject& root) {
    auto* rect = root.AddComponent<platform::RectTransform>();
    rect->sizeDelta = {468, 560};
    // Root picture and button share one object, so the whole card is the press area.
    root.AddComponent<platform::Image>()->sprite = "figure_card";
    root.AddComponent<platform::Button>();
    MakeImage(engine, "Placeholder", &root, TopLeft(20, 20, 428, 404), "preview_placeholder")->raycastTarget = false;
    // Occupies the same box as the placeholder and is added after it, so that it covers the
    // placeholder once its alpha is raised. Until then the placeholder shows through.
    auto* picture = MakeUi(engine, "Picture", &root, TopLeft(20, 20, 428, 404))->AddComponent<platform::RawImage>();
    picture->color.a = 0;  // shown once its picture is there
    // Both picture layers pass touches on; otherwise the card could be pressed only around its
    // preview.
    picture->raycastTarget = false;
    // Empty in the template: each card made from it needs its own title. Long ones end in an
    // ellipsis.
    LineLabel(engine, "Label", &root, TopLeft(28, 438, 412, 100), "", 42, kInk, platform::TextAlignment::kCenter);
  });
}

std::shared_ptr<platform::Template> EnvironmentButtonTemplate(Engine& engine) {
  // Built like the figure card, but square, without a title, and with a loader item on the root
  // beside the button.
  return platform::Template::Build(engine, "EnvironmentButton", [&engine](GameObject& root) {
    auto* rect = root.AddComponent<platform::RectTransform>();
    rect->sizeDelta = {300, 300};
    root.AddComponent<platform::Image>()->sprite = "environment_card";
    root.AddComponent<platform::Button>();
    root.AddComponent<AssetBundleLoaderItem>();
    MakeImage(engine, "Placeholder", &root, Box::Fill(14), "environment_placeholder")->raycastTarget = false;
    // Transparent at first, as on the figure card, so that an environment without a loaded picture
    // shows the placeholder.
    auto* picture = MakeUi(engine, "Picture", &root, Box::Fill(14))->AddComponent<platform::RawImage>();
    picture->color.a = 0;
    picture->raycastTarget = false;
  });
}

// A scrolling view of the screen's full width: a mask over a content
// object that a grid fills; returns the content.
GameObject* ScrollList(Engine& engine, std::string name, GameObject* parent, const Box& box, bool sideways,
                       platform::GridLayout*& grid) {
  // The view is the window and the content the long strip behind it. Mask and scroll component
  // both belong on the view, since clipping and dragging happen within its box.
  platform::Image* view = MakeImage(engine, std::move(name), parent, box, "menu_item_normal");
  view->gameObject().AddComponent<platform::Mask>();
  auto* scroll = view->gameObject().AddComponent<platform::ScrollRect>();
  // One flag picks the direction and everything that follows from it: scroll axis, anchors, pivot
  // and the grid's filling order. They have to agree, or the list would grow across its scroll
  // axis.
  scroll->vertical = !sideways;
  scroll->horizontal = sideways;
  // The content stretches across the view and starts with no length in the scroll direction: zero
  // width for a sideways list, zero height for an upright one.
  Box content_box = sideways ? Box{{0, 0}, {0, 1}, {0, 0}, {0, 0}} : Box{{0, 1}, {1, 1}, {0, 0}, {0, 0}};
  GameObject* content = MakeUi(engine, "Content", &view->gameObject(), content_box);
  auto* rect = content->GetComponent<platform::RectTransform>();
  // The pivot lies on the edge where the list begins, the left or the top, so a growing content
  // extends away from that edge and the first card stays put.
  rect->pivot = sideways ? platform::Vec2{0, 0.5f} : platform::Vec2{0.5f, 1};
  scroll->content = rect;
  // The grid goes back through the reference, and the caller must still set its cell size,
  // spacing, padding and count.
  grid = content->AddComponent<platform::GridLayout>();
  grid->fill = sideways ? platform::GridLayout::Fill::kColumns : platform::GridLayout::Fill::kRows;
  return content;
}

// The sheet covers 1060 to 1550 on the screen, which hides the order and dress buttons while it is
// open and leaves the dock's buttons free.
void BuildEnvironmentList(Engine& engine, GameObject* root, MainMenuUI& menu) {
  platform::Image* sheet = MakeImage(engine, "ScrollViewEnviroment", root, TopLeft(0, 1060, 1080, 490), "sheet", false);
  GameObject* s = &sheet->gameObject();
  Label(engine, "Title", s, TopLeft(48, 30, 700, 64), "Choose a scenery", 46);
  RoundButton(engine, "Close", s, TopLeft(952, 22, 84, 84), "close")
      ->onClick.AddSceneListener(&menu, &MainMenuUI::ActivateScrollViewEnviroment);
  platform::GridLayout* grid = nullptr;
  GameObject* content = ScrollList(engine, "List", s, TopLeft(0, 120, 1080, 330), true, grid);
  // ScrollList calls each content object "Content"; the new name tells the environment list from
  // the figure list.
  content->set_name("EnvironmentBundleParent");
  // The cells match the template's 300 x 300 card. With 15 above and 15 below they fill the view's
  // height of 330, so the single row has no slack.
  grid->cellSize = {300, 300};
  grid->spacing = {28, 0};
  grid->padding = {48, 48, 15, 15};
  // One card in each column, which makes a single row that scrolls sideways.
  grid->count = 1;
  menu.ScrollViewEnviroment = s;
  menu.EnvironmentBundleParent = content;
  // Stored as a template; the list itself starts empty and gets its cards as children of
  // EnvironmentBundleParent.
  menu.EnviromentTemplate = EnvironmentButtonTemplate(engine);
}

// ---- the profile panel ----------------------------------------------------------------

void BuildProfilePanel(Engine& engine, GameObject* root, MainMenuUI& menu) {
  // A card under the top bar, clear of the console's toggle at the left edge.
  platform::Image* sheet = MakeImage(engine, "ProfilePanel", root, TopLeft(0, 224, 1080, 1696), "sheet", false);
  // The card starts at 224 and is 1696 high, so it ends at the screen's bottom, 1920. Boxes below
  // are measured from its own corner.
  GameObject* p = &sheet->gameObject();
  menu.ProfilePanel = p;
  MakeImage(engine, "Avatar", p, TopLeft(48, 44, 140, 140), "user_avatar")->raycastTarget = false;
  // Name and address start empty and are cut with an ellipsis at 906, before the close button at
  // 946.
  menu.userNameText = LineLabel(engine, "userNameText", p, TopLeft(216, 52, 690, 70), "", 52);
  menu.userEmailText = LineLabel(engine, "userEmailText", p, TopLeft(216, 124, 690, 56), "", 38, kMist);
  menu.BackFromProfile = RoundButton(engine, "BackFromProfile", p, TopLeft(946, 34, 100, 100), "close");

  // Three buttons of 310 with gaps of 27 between margins of 48: they start at 48, 385 and 722, and
  // the last ends at 1032.
  menu.EditProfile = PillButton(engine, "EditProfile", p, TopLeft(48, 226, 310, 96), "Edit profile", PillStyle::kDark);
  PillButton(engine, "SignOut", p, TopLeft(385, 226, 310, 96), "Sign out", PillStyle::kDark)
      ->onClick.AddSceneListener(&menu, &MainMenuUI::Exit);
  menu.ExitProfile = PillButton(engine, "ExitProfile", p, TopLeft(722, 226, 310, 96), "Reset…", PillStyle::kDark);
  MakeImage(engine, "Divider", p, TopLeft(48, 362, 984, 2), "divider")->raycastTarget = false;
  Label(engine, "FiguresTitle", p, TopLeft(48, 386, 700, 64), "My figures", 46);

  // The waiting text lies in the area of the figure list and starts visible, while the list starts
  // hidden. Showing one has to go with hiding the other, or they overlap.
  menu.AuthorizationPanel = &Label(engine, "AuthorizationPanel", p, TopLeft(48, 520, 984, 100),
                                   "Signing in to the shop…", 40, kMist, platform::TextAlignment::kCenter)
                                 ->gameObject();
  platform::GridLayout* grid = nullptr;
  GameObject* content = ScrollList(engine, "ItemsScroll", p, TopLeft(0, 466, 1080, 1230), false, grid);
  content->set_name("ItemsParent");
  // Two cards fill the width exactly: 48 + 468 + 48 + 468 + 48 = 1080. The larger padding of 80 at
  // the end lets the last row scroll clear of the screen's edge.
  grid->cellSize = {468, 560};
  grid->spacing = {48, 40};
  grid->padding = {48, 48, 10, 80};
  grid->count = 2;
  // ScrollList returns only the content, so the view is reached as its parent. Hiding the view
  // rather than the content also removes the list's background and its touch area.
  menu.ItemsScroll = content->parent();
  menu.ItemsScroll->SetActive(false);
  menu.ItemsParent = content;
  menu.ItemTemplate = FigureButtonTemplate(engine);
  // A second list of the figures' kind, toggled by ActivateScrollViewCharacters;
  // no control of this layout shows it.
  menu.ScrollViewCharacters = MakeUi(engine, "ScrollViewCharacters", p, Box::Fill(), false);
}

// ---- the side menus ----------------------------------------------------------------------

WebviewButtonOpener* PageButton(platform::Button* button, MainMenuUI& menu) {
  // Makes an existing row open a web page: adds the opener, names the pictures for its two states
  // and enters it in the menu's list. The normal picture is the one SideMenuRow gives its rows, so
  // a row looks the same before and after its first change.
  auto* opener = button->gameObject().AddComponent<WebviewButtonOpener>();
  opener->NormalSprite = "menu_item_normal";
  opener->HoverSprite = "menu_item_hover";
  menu.allWebviewButtonOpener.emplace_back(opener);
  return opener;
}

void BuildSideMenus(Engine& engine, MainMenuUI& menu) {
  GameObject* root = MakeCanvas(engine, "SideMenus", kSideMenuCanvasOrder);
  // The catcher comes first on this canvas so that both panels lie above it. Added later, it would
  // cover them and turn each press on a row into a close.
  platform::Button* catcher = DimCatcher(engine, "CloseWindowButton", root);
  catcher->onClick.AddSceneListener(&menu, &MainMenuUI::HideCurrentMenu);
  menu.CloseWindowButton = &catcher->gameObject();

  SideMenu* main = SideMenuPanel(engine, "MainMenuWindow", root, "Sculptora");
  menu.MainMenuWindow = &main->gameObject();
  // Goes to the panel's own SideMenu, whereas most other wired rows call the main menu object.
  SideMenuRow(engine, "MyAccount", *main, 0, "user", "My account")->onClick.AddSceneListener(main, &SideMenu::OpenProfile);
  menu.OrdersButton = SideMenuRow(engine, "OrdersButton", *main, 1, "list", "My orders");
  menu.Termine = SideMenuRow(engine, "Termine", *main, 2, "calendar", "Appointments");
  menu.Store = SideMenuRow(engine, "Store", *main, 3, "gift", "Gift cards");
  menu.ContactButton = SideMenuRow(engine, "ContactButton", *main, 4, "mail", "Contact");
  menu.Printer3D = SideMenuRow(engine, "Printer3D", *main, 5, "printer", "3D printing");
  // Reads the fields set just above, so the loop must stay after the five assignments. A new page
  // row has to be added to this list too, or it gets no opener.
  for (platform::Button* page : {menu.OrdersButton.get(), menu.Termine.get(), menu.Store.get(),
                                 menu.ContactButton.get(), menu.Printer3D.get()})
    PageButton(page, menu);
  // The line sits at 902, between row 5, which ends at 884, and row 6, which would start at 892
  // and is therefore moved down.
  MakeImage(engine, "Divider", &main->gameObject(), TopLeft(48, 902, 665, 2), "divider")->raycastTarget = false;
  platform::Button* editor = SideMenuRow(engine, "AvatarEditor", *main, 6, "pencil", "Avatar editor");
  // Lowering y moves the row down: row 6 then starts at 922, 18 below the divider, the same gap as
  // above it. The two rows after it need the same shift to keep the spacing.
  editor->gameObject().GetComponent<platform::RectTransform>()->anchoredPosition.y -= 30;
  // The same way into the editor as the avatar button's: the web view is closed before the scene
  // changes.
  editor->onClick.AddSceneListener([] {
    if (WebViewController::Instance) WebViewController::Instance->DestroyWebView();
    if (LoadingCanvas::Instance) LoadingCanvas::Instance->LoadScene(std::string(scene_names::kCharacterEditor), false);
  });
  menu.FaceScan = SideMenuRow(engine, "FaceScan", *main, 7, "face", "Photos & videos");
  menu.FaceScan->gameObject().GetComponent<platform::RectTransform>()->anchoredPosition.y -= 30;
  platform::Button* settings = SideMenuRow(engine, "Settings", *main, 8, "gear", "Settings");
  settings->gameObject().GetComponent<platform::RectTransform>()->anchoredPosition.y -= 30;
  settings->onClick.AddSceneListener(main, &SideMenu::OpenSettings);

  // A second panel in the same place as the main one, also inactive. Its rows start again at 0.
  SideMenu* options = SideMenuPanel(engine, "SettingsWindow", root, "Settings");
  menu.SettingsWindow = &options->gameObject();
  SideMenuRow(engine, "SignOut", *options, 0, "signout", "Sign out")->onClick.AddSceneListener(&menu, &MainMenuUI::Exit);
  SideMenuRow(engine, "ForgetLogin", *options, 1, "key", "Forget saved login")
      ->onClick.AddSceneListener(&menu, &MainMenuUI::ClearLoginPassword);
  // Only opens the question; the panel it toggles lies on the dialog canvas, above this menu.
  SideMenuRow(engine, "Reset", *options, 2, "again", "Reset the app…")
      ->onClick.AddSceneListener(&menu, &MainMenuUI::ToggleProfileExitPanel);
  SideMenuRow(engine, "Back", *options, 3, "back", "Back")->onClick.AddSceneListener(&menu, &MainMenuUI::HideCurrentMenu);
}

// ---- the dialogs ---------------------------------------------------------------------------

void BuildDialogs(Engine& engine, MainMenuUI& menu) {
  GameObject* root = MakeCanvas(engine, "Dialogs", kDialogCanvasOrder);

  // The dim picture fills the screen and keeps its touches, so nothing behind the question can be
  // pressed. It has no button of its own, so a press beside the card does not close it.
  platform::Image* reset = MakeImage(engine, "ProfileExitPanel", root, Box::Fill(), "dim", false);
  menu.ProfileExitPanel = &reset->gameObject();
  // A child of the dim picture, so that both come and go with ProfileExitPanel. The card is 900
  // wide, which leaves margins of 60 around the 780-wide texts.
  platform::Image* card = MakeImage(engine, "Card", &reset->gameObject(), Box::Centre({900, 620}), "dialog");
  GameObject* c = &card->gameObject();
  Label(engine, "Title", c, TopLeft(60, 56, 780, 70), "Reset the app?", 54);
  Label(engine, "Text", c, TopLeft(60, 150, 780, 250),
        "You are signed out, and your remembered figure and scenery, game scores and downloads are deleted from "
        "this phone. Your figures stay in the shop.",
        38, kMist);
  // The answers are handed to the menu without listeners. Only the one that deletes data has the
  // danger style.
  menu.NoButtonExitProfile = PillButton(engine, "NoButtonExitProfile", c, TopLeft(60, 460, 360, 104), "Cancel", PillStyle::kDark);
  menu.YesButtonExitProfile =
      PillButton(engine, "YesButtonExitProfile", c, TopLeft(480, 460, 360, 104), "Reset", PillStyle::kDanger);

  // Not a dialog: the menu stays usable around it.
  platform::Image* notice = MakeImage(engine, "SignInErrorPanel", root, TopLeft(48, 240, 984, 330), "notice_card", false);
  GameObject* n = &notice->gameObject();
  // The warning picture is tinted with the accent colour.
  MakeImage(engine, "Icon", n, TopLeft(36, 44, 84, 84), "icon_warning")->color = kCoral;
  Label(engine, "Title", n, TopLeft(150, 40, 790, 64), "Cannot reach the shop", 46);
  // Starts empty; the reason for the failure is written here before or while the notice is shown.
  menu.SignInErrorText = Label(engine, "Reason", n, TopLeft(150, 110, 790, 90), "", 34, kMist);
  menu.RetrySignInButton = PillButton(engine, "Retry", n, TopLeft(150, 214, 280, 88), "Retry", PillStyle::kAccent, "again");
  PillButton(engine, "Dismiss", n, TopLeft(456, 214, 280, 88), "Not now", PillStyle::kDark)
      ->onClick.AddSceneListener([panel = platform::WeakRef<GameObject>(n)] {
        if (panel) panel->SetActive(false);
      });
  menu.SignInErrorPanel = n;
}

}  // namespace

// ---- the scene and its wiring --------------------------------------------------------------

void BuildMenuScene(Engine& engine) {
  // The shop client first: made, it puts the download overlay up for the
  // sign-in and the first figure.
  MakeObject(engine, "APIController")->AddComponent<APIController>();
  // Made before the menu's own objects; the floor test below looks up the bundle loader's
  // instance.
  BuildContentObjects(engine);
  // The figure holder's walker makes its body fall from 1.5 s on: a floor
  // under the figure's place while no environment is shown.
  BuildInvisibleFloor(engine, {0, 0, 0}, [] {
    // Answers whether an environment is on show. The loader, its environment and the active state
    // are tested in turn, so a missing loader or environment counts as none shown and the floor
    // stays.
    AssetBundleLoader* loader = AssetBundleLoader::Instance.get();
    return loader && loader->Environment && loader->Environment->activeInHierarchy();
  });

  GameObject* root = MakeCanvas(engine, "MainMenu", kMenuCanvasOrder);
  // The component has to exist before the builders run, as each stores its objects in the
  // component's fields and binds listeners to it. Those fields are unset until the last builder
  // returns.
  auto* menu = root->AddComponent<MainMenuUI>();
  BuildStage(engine, *menu);
  // These four share one canvas and later ones lie on top, so the top bar, added last, stays above
  // the panels.
  BuildCharacterUi(engine, root, *menu);
  BuildEnvironmentList(engine, root, *menu);
  BuildProfilePanel(engine, root, *menu);
  BuildTopBar(engine, root, *menu);
  // Side menus and dialogs take no root, because each makes a canvas of its own with a higher
  // order.
  BuildSideMenus(engine, *menu);
  BuildDialogs(engine, *menu);
}

// Gives the loading canvas a way to remove the shop client at sign-out. Assigning replaces any
// callback set before.
void WireShopClientSeam(LoadingCanvas& loader) {
  // Captures the engine itself and not the loader, so the callback depends on the engine staying
  // alive.
  loader.signOutCleanUp.destroy_shop_client = [&engine = loader.engine()] {
    // Removes the whole object, not just the component. Without a client it does nothing, so it
    // can be called again; the next build of the menu scene makes a fresh one.
    if (APIController::Instance) engine.Destroy(&APIController::Instance->gameObject());
  };
}

}  // namespace sculptora::scenes
