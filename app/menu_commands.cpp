/*
 * Registers three driver commands that let a script observe the menus. "menu" and "viewer" take a
 * snapshot of the live MainMenuUI or UIManager as JSON and raise a DriverError when that screen
 * does not exist. "until_idle" steps the engine and polls the web client until Idle finds no
 * pending work, or until a real-time limit passes. The commands reach the screens and loaders
 * through their Instance references on each call, because a scene change can replace or remove
 * them.
 */
#include "app/menu_commands.h"

#include <chrono>
#include <cmath>

#include "avatar/avo_character.h"
#include "content/asset_bundle_loader.h"
#include "content/asset_bundle_loader_item.h"
#include "content/avo_asset_bundle_loader.h"
#include "content/btn_get_asset_bundle.h"
#include "menus/main_menu_ui.h"
#include "menus/ui_manager.h"
#include "platform/driver/ui_driver.h"
#include "platform/engine/engine.h"
#include "platform/net/web_client.h"
#include "platform/resource/mesh.h"
#include "platform/terrain/terrain_to_mesh.h"
#include "shell/loading_canvas.h"

namespace sculptora {

using platform::DriverError;
using platform::GameObject;
using platform::UiDriver;
using Json = UiDriver::Json;

namespace {

// A dead reference counts as not shown, and so does an object that is active itself but sits under
// a hidden parent.
bool Shown(const platform::WeakRef<GameObject>& object) { return object && object->activeInHierarchy(); }

// Takes any component reference, since only the component's game object is asked; used here for
// the buttons.
template <class T>
bool ButtonShown(const platform::WeakRef<T>& button) {
  return button && button->gameObject().activeInHierarchy();
}

bool HasPicture(const platform::WeakRef<platform::RawImage>& picture) { return picture && picture->texture; }

// The search passes true to include hidden children, so a title is reported even while its button
// is out of view. A button without a text gives an empty title.
std::string LabelOf(const GameObject& button) {
  auto* label = button.GetComponentInChildren<platform::Text>(true);
  return label ? label->text : "";
}

Json MenuState(MainMenuUI& menu) {
  Json figures = Json::array();
  for (const auto& ref : menu.ModelsButtons) {
    if (!ref) continue;
    Json f{{"name", ref->name()}, {"title", LabelOf(*ref)}};
    // The component on the button decides the kind: AssetBundleLoaderItem means a scan,
    // BtnGetAssetBundle the avatar. A button with neither is still listed, but without "kind" and
    // "picture", so a script must not assume that those keys exist.
    if (auto* raw = ref->GetComponent<AssetBundleLoaderItem>()) {
      f["kind"] = "raw";
      f["picture"] = HasPicture(raw->preview_image);
    } else if (auto* avatar = ref->GetComponent<BtnGetAssetBundle>()) {
      f["kind"] = "avatar";
      f["picture"] = HasPicture(avatar->preview_image);
    }
    figures.push_back(f);
  }
  Json environments = Json::array();
  for (const auto& ref : menu.EnvironmentButtons) {
    if (!ref) continue;
    auto* item = ref->GetComponent<AssetBundleLoaderItem>();
    environments.push_back({{"name", ref->name()}, {"picture", item && HasPicture(item->preview_image)}});
  }
  Json state{{"figures", figures},
             {"environments", environments},
             {"user", {{"name", menu.userNameText ? menu.userNameText->text : ""},
                       {"email", menu.userEmailText ? menu.userEmailText->text : ""}}},
             {"profileOpen", Shown(menu.ProfilePanel)},
             {"environmentListOpen", Shown(menu.ScrollViewEnviroment)},
             {"resetConfirmationOpen", Shown(menu.ProfileExitPanel)},
             {"rawButton", ButtonShown(menu.ButtonForIsRaw)},
             {"avatarButton", ButtonShown(menu.ButtonForAvaModel)},
             {"signingIn", menu.signingIn()},
             {"previewsPending", menu.previewsPending()}};
  // The text is given only while the error panel is in view; otherwise the value is null, so a
  // message left over in a hidden panel is not taken for a current error.
  state["signInError"] = Shown(menu.SignInErrorPanel) && menu.SignInErrorText ? Json(menu.SignInErrorText->text) : Json();
  return state;
}

Json ViewerState(UIManager& viewer) {
  // Stays null until an environment has been built, which a script can tell apart from one that is
  // built but hidden ("shown": false). An environment without a terrain converter reports false
  // and 0 pieces.
  Json environment = nullptr;
  if (GameObject* built = viewer.Environment.get()) {
    auto* converter = built->GetComponentInChildren<platform::TerrainToMesh>(true);
    environment = {{"shown", built->activeSelf()},
                   {"terrainAsMeshes", converter && converter->converted()},
                   {"terrainPieces", converter ? converter->pieces().size() : 0}};
  }
  return {{"environment", environment},
          {"arButton", ButtonShown(viewer.ARScene)},
          {"editorButton", ButtonShown(viewer.CharactedEditScene)},
          {"rawBanner", Shown(viewer.RawBanner)},
          {"previewsPending", viewer.previewsPending()}};
}

// Nothing of the menus or the content loaders is on its way.
bool Idle() {
  // Each check passes when its object does not exist, so a screen that is not loaded never keeps
  // the wait going. A new kind of background work needs its own check here, or until_idle returns
  // while it is still running.
  if (MainMenuUI* menu = MainMenuUI::Instance.get())
    if (menu->signingIn() || menu->previewsPending() > 0) return false;
  if (UIManager* viewer = UIManager::Instance.get(); viewer && viewer->previewsPending() > 0) return false;
  if (AssetBundleLoader* loader = AssetBundleLoader::Instance.get())
    if (loader->LoadingObj || loader->taskCount() > 0) return false;
  if (AvoAssetBundleLoader::Instance && AvoAssetBundleLoader::Instance->bundleLoading) return false;
  if (LoadingCanvas* canvas = LoadingCanvas::Instance.get()) {
    if (canvas->taskCount() > 0) return false;  // a scene is being changed
    // The loading picture counts even with no task left, so idle also means that it no longer
    // covers the screen.
    if (canvas->LoadingImageResources && canvas->LoadingImageResources->activeSelf()) return false;
  }
  return true;
}

}  // namespace

void AddMenuCommands(UiDriver& driver, platform::Engine& engine) {
  driver.AddCommand("menu", [](const Json&) {
    if (!MainMenuUI::Instance) throw DriverError{"the main menu is not shown"};
    return MenuState(*MainMenuUI::Instance);
  });
  driver.AddCommand("viewer", [](const Json&) {
    if (!UIManager::Instance) throw DriverError{"the viewer is not shown"};
    return ViewerState(*UIManager::Instance);
  });
  // {"cmd": "until_idle", "seconds": 30}
  driver.AddCommand("until_idle", [&engine](const Json& r) {
    double seconds = 30;
    if (r.contains("seconds")) {
      // The type is tested first because get<double>() throws the JSON library's own exception on
      // a value that is not a number, instead of the DriverError meant for the script.
      if (!r["seconds"].is_number() || !std::isfinite(r["seconds"].get<double>()) || r["seconds"] < 0 ||
          r["seconds"] > 600)
        throw DriverError{"\"seconds\" must be a number from 0 to 600"};
      seconds = r["seconds"];
    }
    // The limit is measured on the steady clock, not in engine time: on the virtual clock frames
    // can pass much faster than the network answers.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int frames = 0;
    // Idle is asked before the limit, so an app that is already idle succeeds with 0 frames even
    // when "seconds" is 0. A quit request ends the wait early with the same error.
    while (!Idle()) {
      if (std::chrono::steady_clock::now() > end || engine.quitRequested())
        throw DriverError{"still busy after " + std::to_string(static_cast<int>(seconds)) + " seconds"};
      engine.Step();
      engine.web().Poll(2);
      ++frames;
    }
    return Json{{"frames", frames}, {"time", engine.time().time()}, {"scene", engine.scenes().activeSceneName()}};
  });
}

}  // namespace sculptora
