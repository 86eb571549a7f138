// "Viewer": the 3D viewer. The figure holder stands at the spawn point in the
// chosen environment under the sky, the camera turning about it with a
// drag; over it the top bar (back, environment on and off, side menu), the
// banner of a raw scan, the environment strip, and the dock with the
// animations and the figure's tools; then the side menus.
//
// Sections: the stage; the top bar and the banner; the environment strip;
// the dock; the side menus; the scene.
#include <algorithm>

#include "avatar/avo_character.h"
#include "content/asset_bundle_loader_item.h"
#include "menus/camera_controller.h"
#include "menus/side_menu.h"
#include "menus/ui_manager.h"
#include "platform/render/camera.h"
#include "platform/ui/grid_layout.h"
#include "scenes/menu_kit.h"
#include "scenes/scenes.h"
#include "scenes/walk_controls.h"
#include "webpages/web_view_controller.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;
using namespace menu_kit;

namespace {

// The viewer's own canvas gets the lower order and the side menus' canvas the higher one, so that
// the dimming catcher and the panels lie over the bar, the strip and the dock.
constexpr int kViewerCanvasOrder = 10;
constexpr int kSideMenuCanvasOrder = 20;

// ---- the stage ---------------------------------------------------------------------

void BuildStage(Engine& engine, UIManager& viewer) {
  // FigureCamera requires this argument; the scene itself makes no further use of it.
  GameObject* target = nullptr;
  FigureCamera(engine, 6.4f, 0.3f, target);
  // The viewer finds the place for the figure through this object, so it has to be set before
  // anything is put on the stage.
  viewer.SpawnPoint = MakeObject(engine, "SpawnPoint");
  platform::RenderSettings& sky = engine.renderSettings();
  sky.skybox = std::make_shared<platform::Material>();
  sky.skybox->shader = "Skybox";
  sky.skybox->color = {0.32f, 0.5f, 0.78f, 1};
  sky.fogColor = {0.78f, 0.84f, 0.9f, 1};
}

// ---- the top bar and the banner --------------------------------------------------------

void BuildTopBar(Engine& engine, GameObject* root, UIManager& viewer) {
  // Positions are in reference pixels of a canvas 1080 wide. The outer buttons keep 24 from both
  // edges (936 + 120 + 24 = 1080), and the title's middle is that of the bar: 240 + 600 / 2 = 540.
  platform::Image* bar = MakeImage(engine, "TopBar", root, TopLeft(0, 0, 1080, 150), "menu_top_bar");
  GameObject* b = &bar->gameObject();
  viewer.BackToMenuButton = RoundButton(engine, "BackToMenuButton", b, TopLeft(24, 15, 120, 120), "back");
  Label(engine, "Title", b, TopLeft(240, 40, 600, 72), "3D view", 56, kInk, platform::TextAlignment::kCenter);
  viewer.EnvironmentShowButton = RoundButton(engine, "EnvironmentShowButton", b, TopLeft(792, 15, 120, 120), "eye");
  // This button gets its listener here and is not kept in the viewer, while the back and eye
  // buttons are handed over as fields without one.
  RoundButton(engine, "MainMenuButton", b, TopLeft(936, 15, 120, 120), "menu")
      ->onClick.AddSceneListener(&viewer, &UIManager::OpenMainMenu);
}

void BuildRawBanner(Engine& engine, GameObject* root, UIManager& viewer) {
  platform::Image* banner = MakeImage(engine, "RawBanner", root, TopLeft(48, 176, 984, 150), "banner_card");
  GameObject* r = &banner->gameObject();
  Label(engine, "Title", r, TopLeft(40, 22, 560, 56), "This is your 3D scan", 40);
  Label(engine, "Text", r, TopLeft(40, 80, 560, 50), "See it in the shop and order a print.", 30, kMist);
  PillButton(engine, "OrderButton", r, TopLeft(654, 30, 290, 90), "Order", PillStyle::kAccent, "bag");
  // Title, text and button are all children of this object, so switching it on or off takes the
  // whole banner along.
  viewer.RawBanner = r;
}

// ---- the environment strip ------------------------------------------------------------

std::shared_ptr<platform::Template> EnvironmentButtonTemplate(Engine& engine) {
  // The builder describes one card: the root carries the button and the loader item, the children
  // what is seen on it. It captures the engine by reference, so the engine must still exist
  // whenever the builder runs.
  return platform::Template::Build(engine, "EnvironmentButton", [&engine](GameObject& root) {
    root.AddComponent<platform::RectTransform>()->sizeDelta = {250, 250};
    root.AddComponent<platform::Image>()->sprite = "environment_card";
    root.AddComponent<platform::Button>();
    root.AddComponent<AssetBundleLoaderItem>();
    // The root's Button should get the tap, so the images laid over it do not take raycasts.
    MakeImage(engine, "Placeholder", &root, TopLeft(12, 12, 226, 170), "environment_placeholder")->raycastTarget = false;
    auto* picture = MakeUi(engine, "Picture", &root, TopLeft(12, 12, 226, 170))->AddComponent<platform::RawImage>();
    // Picture covers the same box as Placeholder but starts fully transparent, so the placeholder
    // shows through until the picture's alpha is raised.
    picture->color.a = 0;
    picture->raycastTarget = false;
    LineLabel(engine, "Label", &root, TopLeft(14, 190, 222, 50), "", 32, kInk, platform::TextAlignment::kCenter);
  });
}

void BuildEnvironmentStrip(Engine& engine, GameObject* root, UIManager& viewer) {
  // The strip ends where the dock begins: 1104 + 376 = 1480. A change to one height has to be
  // carried over to the other's position.
  platform::Image* panel = MakeImage(engine, "Scenery", root, TopLeft(0, 1104, 1080, 376), "menu_top_bar");
  Label(engine, "Title", &panel->gameObject(), TopLeft(48, 22, 600, 56), "Scenery", 40);
  platform::Image* view =
      MakeImage(engine, "EnvironmentList", &panel->gameObject(), TopLeft(0, 86, 1080, 280), "menu_item_normal");
  // The mask cuts off the cards that have been scrolled beyond the list's edges.
  view->gameObject().AddComponent<platform::Mask>();
  auto* scroll = view->gameObject().AddComponent<platform::ScrollRect>();
  scroll->horizontal = true;
  scroll->vertical = false;
  // The content is anchored to the left edge over the full height of the list and starts with no
  // width of its own.
  GameObject* content = MakeUi(engine, "EnvironmentBundleParent", &view->gameObject(), {{0, 0}, {0, 1}, {0, 0}, {0, 0}});
  auto* rect = content->GetComponent<platform::RectTransform>();
  // With the pivot on the left edge, added width extends to the right and the first card keeps its
  // place.
  rect->pivot = {0, 0.5f};
  scroll->content = rect;
  auto* grid = content->AddComponent<platform::GridLayout>();
  grid->fill = platform::GridLayout::Fill::kColumns;
  grid->cellSize = {250, 250};
  grid->spacing = {24, 0};
  // One row fills the list's height exactly: 15 + 250 + 15 = 280. In width, three cards need 48 +
  // 3 * 250 + 2 * 24 + 48 = 894 and fit into 1080; four need 1168 and have to be scrolled.
  grid->padding = {48, 48, 15, 15};
  viewer.EnvironmentBundleParent = content;
  viewer.EnviromentTemplate = EnvironmentButtonTemplate(engine);
}

// ---- the dock --------------------------------------------------------------------------

void Turn(float degrees) {
  // The figure is looked up at each press, since there may be none yet. Turning about the world's
  // upright axis keeps the turn level even if the figure is tilted; eight presses of 45 degrees
  // make a full circle.
  if (AvoCharacter::Instance) AvoCharacter::Instance->transform().Rotate({0, 1, 0}, degrees, platform::Space::kWorld);
}

// Scales the figure by a factor relative to its present size, and does nothing while there is no
// figure. The x scale stands for all three axes, so a figure scaled unevenly becomes even at the
// first press.
void Grow(float factor) {
  if (!AvoCharacter::Instance) return;
  platform::Transform& t = AvoCharacter::Instance->transform();
  // The limits are absolute, not per press. From 1, four presses of 1.15 give about 1.749 and the
  // fifth would give 2.011, which is held at 2. One step down from there gives 1.739, so steps do
  // not retrace exactly once a limit was hit.
  float scale = std::clamp(t.localScale().x * factor, 0.5f, 2.0f);
  t.SetLocalScale({scale, scale, scale});
}

void BuildDock(Engine& engine, GameObject* root, UIManager& viewer) {
  platform::Image* dock = MakeImage(engine, "Dock", root, TopLeft(0, 1480, 1080, 440), "menu_top_bar");
  GameObject* d = &dock->gameObject();
  constexpr float kSize = 128;
  // Left edges of columns 150 wide, in which the button is inset by 11 (11 + 128 + 11 = 150). The
  // last column ends at 825 + 150 = 975, leaving the same 105 on the right as on the left.
  const float four[] = {105, 345, 585, 825};
  viewer.IdleButton = CaptionedButton(engine, "IdleButton", d, four[0] + 11, 28, kSize, "stand", "Idle", 30);
  viewer.DanceButton = CaptionedButton(engine, "DanceButton", d, four[1] + 11, 28, kSize, "note", "Dance", 30);
  viewer.JumpButton = CaptionedButton(engine, "JumpButton", d, four[2] + 11, 28, kSize, "jump", "Jump", 30);
  viewer.DieButton = CaptionedButton(engine, "DieButton", d, four[3] + 11, 28, kSize, "fall", "Fall", 30);
  // Five columns of the same width, 202.5 apart; the last ends at 1020, so the margin is 60 on
  // both sides.
  const float five[] = {60, 262.5f, 465, 667.5f, 870};
  platform::Button* rotate = CaptionedButton(engine, "RotateButton", d, five[0] + 11, 232, kSize, "rotate", "Turn", 30);
  // Turning and scaling act on the figure directly and bypass the viewer, unlike the animation
  // buttons above, which are handed to it.
  rotate->onClick.AddSceneListener([] { Turn(45); });
  platform::Button* bigger = CaptionedButton(engine, "ScaleUpButton", d, five[1] + 11, 232, kSize, "plus", "Bigger", 30);
  bigger->onClick.AddSceneListener([] { Grow(1.15f); });
  platform::Button* smaller =
      CaptionedButton(engine, "ScaleDownButton", d, five[2] + 11, 232, kSize, "minus", "Smaller", 30);
  // The inverse of the factor for "Bigger", so that within the limits one press undoes the other.
  smaller->onClick.AddSceneListener([] { Grow(1 / 1.15f); });
  // For these three the viewer receives the objects rather than the Button components, as their
  // listeners are already set.
  viewer.RotateButton = &rotate->gameObject();
  viewer.ScaleUpButton = &bigger->gameObject();
  viewer.ScaleDownButton = &smaller->gameObject();
  viewer.ARScene = CaptionedButton(engine, "ARScene", d, five[3] + 11, 232, kSize, "ar", "AR", 30);
  viewer.CharactedEditScene = CaptionedButton(engine, "CharactedEditScene", d, five[4] + 11, 232, kSize, "pencil", "Editor", 30);
}

// ---- the side menus ----------------------------------------------------------------------

// A row that closes `from` and then opens another of the viewer's menus.
void SwitchTo(platform::Button* row, SideMenu* from, UIManager* viewer, void (UIManager::*open)()) {
  // The listener holds weak references because a press, or the end of the closing, may come after
  // the menu or the viewer is gone.
  row->onClick.AddSceneListener([from = platform::WeakRef<SideMenu>(from), viewer = platform::WeakRef<UIManager>(viewer), open] {
    if (!from) return;
    // The next menu is opened from the callback of CloseWindow, not right after the call, so the
    // opening waits for the old menu. The viewer is checked again at that moment.
    from->CloseWindow([viewer, open] {
      if (viewer) (viewer.get()->*open)();
    });
  });
}

void BuildSideMenus(Engine& engine, UIManager& viewer) {
  GameObject* root = MakeCanvas(engine, "SideMenus", kSideMenuCanvasOrder);
  // The catcher is created before the panels and so comes before them among the root's children; a
  // tap beside an open panel reaches it and closes the menu.
  platform::Button* catcher = DimCatcher(engine, "CloseWindowButton", root);
  catcher->onClick.AddSceneListener(&viewer, &UIManager::HideCurrentMenu);
  viewer.CloseWindowButton = &catcher->gameObject();

  SideMenu* main = SideMenuPanel(engine, "MainMenuWindow", root, "3D view");
  viewer.MainMenuWindow = &main->gameObject();
  // The number is the row's place in the panel, counted from 0; inserting a row means renumbering
  // those after it.
  SwitchTo(SideMenuRow(engine, "Profile", *main, 0, "user", "My account"), main, &viewer, &UIManager::OpenProfile);
  SwitchTo(SideMenuRow(engine, "Purchases", *main, 1, "bag", "Purchases"), main, &viewer, &UIManager::OpenPurchases);
  SwitchTo(SideMenuRow(engine, "Settings", *main, 2, "gear", "Settings"), main, &viewer, &UIManager::OpenSettings);
  SideMenuRow(engine, "Close", *main, 3, "close", "Close")->onClick.AddSceneListener(&viewer, &UIManager::HideCurrentMenu);

  SideMenu* profile = SideMenuPanel(engine, "ProfileWindow", root, "My account");
  viewer.ProfileWindow = &profile->gameObject();
  // This calls the panel's own SideMenu::OpenProfile, not the UIManager method of the same name
  // that opens this window from the main menu. The "My orders" row below follows the same pattern
  // with OpenPurchases.
  SideMenuRow(engine, "EditAccount", *profile, 0, "pencil", "Edit my account")
      ->onClick.AddSceneListener(profile, &SideMenu::OpenProfile);
  SideMenuRow(engine, "Back", *profile, 1, "back", "Back")->onClick.AddSceneListener(&viewer, &UIManager::HideCurrentMenu);

  SideMenu* purchases = SideMenuPanel(engine, "PurchasesWindow", root, "Purchases");
  viewer.PurchasesWindow = &purchases->gameObject();
  SideMenuRow(engine, "Orders", *purchases, 0, "list", "My orders")
      ->onClick.AddSceneListener(purchases, &SideMenu::OpenPurchases);
  SideMenuRow(engine, "GiftCards", *purchases, 1, "gift", "Gift cards")->onClick.AddSceneListener([] {
    // Looked up at the press, so the row does nothing while no web view controller exists.
    if (WebViewController::Instance) WebViewController::Instance->OpenStore();
  });
  SideMenuRow(engine, "Back", *purchases, 2, "back", "Back")->onClick.AddSceneListener(&viewer, &UIManager::HideCurrentMenu);

  SideMenu* settings = SideMenuPanel(engine, "SettingsWindow", root, "Settings");
  viewer.SettingsWindow = &settings->gameObject();
  SideMenuRow(engine, "ShowControls", *settings, 0, "stand", "Show all controls")
      ->onClick.AddSceneListener(&viewer, &UIManager::ShowButtons);
  SideMenuRow(engine, "Back", *settings, 1, "back", "Back")->onClick.AddSceneListener(&viewer, &UIManager::HideCurrentMenu);
}

}  // namespace

// ---- the scene ------------------------------------------------------------------------------

void BuildViewerScene(Engine& engine) {
  GameObject* root = MakeCanvas(engine, "Viewer", kViewerCanvasOrder);
  // The component must exist before the Build functions run, because they fill its fields and bind
  // listeners to it.
  auto* viewer = root->AddComponent<UIManager>();
  BuildStage(engine, *viewer);
  BuildTopBar(engine, root, *viewer);
  BuildRawBanner(engine, root, *viewer);
  BuildEnvironmentStrip(engine, root, *viewer);
  BuildDock(engine, root, *viewer);
  // The walking stick at the lower left of the stage, above the scenery;
  // the floor under the figure's place while no environment is shown.
  BuildWalkControls(engine, root, {190, 986}, true);
  // The floor is not a child of the viewer's canvas, so it holds the viewer weakly. With no
  // viewer, no environment, or one that is switched off, the answer is false and the floor stays
  // in place.
  BuildInvisibleFloor(engine, {0, 0, 0}, [viewer = platform::WeakRef<UIManager>(viewer)] {
    return viewer && viewer->Environment && viewer->Environment->activeInHierarchy();
  });
  BuildSideMenus(engine, *viewer);
}

}  // namespace sculptora::scenes
