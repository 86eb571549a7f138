/*
 * Loads environments and raw figures as coroutines that wait a frame at a time. Button taps,
 * repeats and restored choices of these two kinds meet in LoadAssets, which takes one of three
 * routes: a cached template, a package download or a figure download. A finished package download
 * files its template in LoadedItems, so a later request for that name skips the network.
 * LoadingObj links the two kinds of download: an environment load keeps the overlay up until the
 * flag drops. The restore calls match the stored choice against the catalogue in APIController,
 * which must be filled before they run.
 */
#include "content/asset_bundle_loader.h"

#include <optional>

#include "account/api_controller.h"
#include "avatar/avo_character.h"
#include "content/avo_asset_bundle_loader.h"
#include "content/btn_get_asset_bundle.h"
#include "content/content_menu.h"
#include "platform/engine/engine.h"
#include "platform/core/singleton.h"
#include "platform/core/text.h"
#include "platform/formats/asset_package.h"
#include "platform/formats/background_reads.h"
#include "platform/net/resumable_download.h"
#include "platform/physics/colliders.h"
#include "platform/render/renderer.h"
#include "platform/resource/mesh.h"
#include "platform/ui/widgets.h"
#include "shell/global_variables.h"
#include "shell/loading_canvas.h"
#include "shell/scene_names.h"
#include "platform/net/web_client.h"
#include "platform/prefs/preference_store.h"

namespace sculptora {

using platform::GameObject;
using platform::ResumableDownload;
using platform::WeakRef;

WeakRef<AssetBundleLoader> AssetBundleLoader::Instance;

namespace {

// The search resumes behind the inserted text, so a replacement that itself holds the pattern is
// not replaced again. `from` must not be empty: find would then match at every position and the
// loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// `prefix` must be given in lower case, as only `s` is lowered. A text shorter than the prefix
// yields a shorter piece and compares unequal.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  return platform::ToLowerAscii(s.substr(0, std::string_view(prefix).size())) == prefix;
}

}  // namespace

// ---- public operations --------------------------------------------------------

void AssetBundleLoader::OnCreated() { platform::ClaimSingleInstance(this, Instance); }

// Web addresses pass for both kinds of item, in any letter case. A local address passes only for
// an environment, and only with "{0}" in it and a lower-case file scheme or a leading slash.
bool AssetBundleLoader::IsDownloadable(const std::string& address, bool isEnviroment) {
  if (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://")) return true;
  // The app's own folder of packages; the web client reads no other files.
  return isEnviroment && address.find("{0}") != std::string::npos &&
         (address.rfind("file://", 0) == 0 || address.rfind("/", 0) == 0);
}

// For example "rooms/{0}/hall" becomes "rooms/AndroidAssetBundles/hall" and gives true, while
// "rooms/{1}/hall" keeps its braces and gives false. `address` is written in both cases, so the
// caller must look at the result before using it.
bool AssetBundleLoader::FormatAddress(const std::string& path, std::string& address) {
  address = ReplaceAll(path, "{0}", kPlatformFolder);
  return address.find_first_of("{}") == std::string::npos;
}

void AssetBundleLoader::LoadAssetItem(std::string path, std::string itemName, bool isEnviroment,
                                      std::string scan_id) {
  // The request is copied before the strings are moved into the task, so LoadLastAssetItem can
  // repeat it whether or not this load succeeds. Restored choices call LoadAssets directly and
  // leave this copy as it is.
  has_last_ = true;
  _lastPath = path;
  _lastItemName = itemName;
  _lastIsEnviroment = isEnviroment;
  _lastScanId = scan_id;
  StartTask(LoadAssets(std::move(path), std::move(itemName), isEnviroment, std::move(scan_id)));
}

void AssetBundleLoader::LoadLastAssetItem() {
  if (!has_last_) return;
  StartTask(LoadAssets(_lastPath, _lastItemName, _lastIsEnviroment, _lastScanId));
}

void AssetBundleLoader::RestoreEnv() {
  // Needs a live viewer and a template that is still in LoadedItems. After ClearAllData the
  // selected name remains, but the lookup finds nothing and the call does nothing.
  if (CurrentSelectedEnv.empty()) return;
  auto it = LoadedItems.find(CurrentSelectedEnv);
  if (it == LoadedItems.end()) return;
  if (ContentViewer* viewer = ContentViewer::Instance.get()) viewer->CreateEnvironment(*it->second);
}

GameObject* AssetBundleLoader::CreateSelectedItem() {
  auto it = LoadedItems.find(CurrentSelectedItem);
  return it == LoadedItems.end() ? nullptr : engine().Instantiate(*it->second);
}

void AssetBundleLoader::ClearAllData() {
  // Dropping this flag lets CheckLastRememberedModel run again. The templates are shared pointers,
  // so a load that still holds one keeps it alive after the map is cleared.
  AlreadyLoaded = false;
  LoadedItems.clear();
  if (GameObject* environment = Environment.get()) engine().Destroy(environment);
}

// Leaves LoadingObj alone, which is why LoadRawFigure wraps this call in its own `fail`.
void AssetBundleLoader::DownloadFailed(const std::string& error) {
  engine().log().Error(error);
  if (LoadingCanvas* canvas = LoadingCanvas::Instance.get()) {
    canvas->ErrorPopupStatus(true);
    canvas->DeActivateLoadResources();
  }
}

void AssetBundleLoader::HideOverlay() {
  if (LoadingCanvas::Instance) LoadingCanvas::Instance->DeActivateLoadResources();
}

void AssetBundleLoader::ShowProgress(const ResumableDownload& download) {
  LoadingCanvas* canvas = LoadingCanvas::Instance.get();
  if (!canvas) return;
  // Without a known size a bar would stand at 0: count the bytes instead.
  if (download.totalBytes() > 0) canvas->UpdateProgressValue(download.progress());
  else canvas->UpdateProgressBytes(download.receivedBytes());
}

// The strings are taken by value because the coroutine can outlive the call that started it, and
// references to the caller's strings could dangle after a suspension. The cache is asked before
// the address is checked, so an item already in memory is shown even if its address would be
// refused.
platform::Task AssetBundleLoader::LoadAssets(std::string path, std::string itemName, bool isEnviroment,
                                             std::string scan_id) {
  if (LoadedItems.count(itemName)) {
    co_await ShowCachedEnvironment(std::move(path), std::move(itemName));
  } else if (!IsDownloadable(path, isEnviroment)) {
    DownloadFailed("The address \"" + path + "\" of \"" + itemName +
                   "\" is not an http or https address; it is not downloaded");
  } else if (isEnviroment) {
    co_await LoadNewEnvironment(std::move(path), std::move(itemName));
  } else {
    co_await LoadRawFigure(std::move(path), std::move(itemName), std::move(scan_id));
  }
}

// "Prepare environment": unlit and white, and solid to walk on.
void AssetBundleLoader::BuildEnvironment(const platform::Template& environment) {
  // Environment is a weak reference, so an object that was already destroyed elsewhere reads as
  // null here.
  if (GameObject* old = Environment.get()) engine().Destroy(old);
  GameObject* built = engine().Instantiate(environment);
  Environment = built;
  for (platform::MeshRenderer* renderer : built->GetComponentsInChildren<platform::MeshRenderer>(true)) {
    for (auto& material : renderer->materials) {
      if (!material) continue;
      material->shader = kEnvironmentShader;
      material->color = platform::Color{1, 1, 1, 1};
    }
    renderer->gameObject().AddComponent<platform::MeshCollider>();
  }
}

// ---- the cached environment -------------------------------------------------------

platform::Task AssetBundleLoader::ShowCachedEnvironment(std::string path, std::string itemName) {
  LoadingCanvas* canvas = LoadingCanvas::Instance.get();
  if (canvas) canvas->ActivateLoadResources();
  AvoCharacter* holder = AvoCharacter::Instance.get();
  if (ContentViewer* viewer = ContentViewer::Instance.get()) {
    // LoadAssets must have found the name first: for a missing key operator[] would insert a null
    // pointer, which is dereferenced here and in the other branch.
    viewer->CreateEnvironment(*LoadedItems[itemName]);
  } else {
    BuildEnvironment(*LoadedItems[itemName]);
    if (holder && !holder->HasWalkingComponent()) {
      holder->AddWalkingComponent();
      holder->RigidBodyKinematicStatus(true);
    }
  }
  ContentMenu* menu = ContentMenu::Instance.get();
  if (menu) menu->ActivateBlackGround(false);
  CurrentSelectedEnv = itemName;
  // Undoes the kinematic state set above for a new walking component. It also runs when none was
  // added, so the holder leaves non-kinematic whichever branch was taken.
  if (holder) holder->RigidBodyKinematicStatus(false);
  RememberMyLastEnviromentChoise(path, itemName);
  if (menu)
    if (GameObject* list = menu->environmentListPanel()) list->SetActive(false);
  if (LoadingCanvas::Instance) LoadingCanvas::Instance->DeActivateLoadResources();
  if (holder) holder->SetUpOnDefaultPosition();
  // Nothing is waited for here; the co_return makes this a coroutine, so LoadAssets can await it
  // like the two routes that do wait.
  co_return;
}

// ---- a new environment --------------------------------------------------------------

platform::Task AssetBundleLoader::LoadNewEnvironment(std::string path, std::string itemName) {
  platform::Engine& e = engine();
  std::string address;
  if (!FormatAddress(path, address)) {
    DownloadFailed("The address \"" + path + "\" holds braces other than {0}; it is not downloaded");
    co_return;
  }
  platform::DownloadOptions options;
  options.kind = platform::ResponseKind::kAssetPackage;
  options.cacheVersion = kPackageVersion;
  auto download = ResumableDownload::Start(e.web(), e.data(), address, options);
  if (LoadingCanvas::Instance) LoadingCanvas::Instance->ActivateLoadResources();
  // Poll gives true once the download has ended, well or badly, so succeeded() has to be asked
  // afterwards.
  while (!download->Poll()) {
    ShowProgress(*download);
    co_await platform::NextFrame();
  }
  if (!download->succeeded()) {
    DownloadFailed(download->error());
    co_return;
  }
  std::string error;
  std::shared_ptr<platform::Template> environment = download->package()->LoadObject(e, kTemplateName, error);
  co_await platform::NextFrame();  // the object loads as the next step of the frame loop
  if (!environment) {
    DownloadFailed("The environment \"" + itemName + "\" cannot be used: " + error);
    co_return;
  }
  // Two loads of one name can overlap during the waits above. The template filed first stays in
  // the map, and each load goes on with the one it holds in `environment`.
  if (!LoadedItems.count(itemName)) LoadedItems[itemName] = environment;
  // The active scene is read now, after the download, not when the request was made. Only in the
  // menu does the name become the one CreateSelectedItem copies.
  if (e.scenes().activeSceneName() == scene_names::kMenu) CurrentSelectedItem = itemName;
  download.reset();  // the package goes; the template keeps what it uses

  AvoCharacter* holder = AvoCharacter::Instance.get();
  if (ContentViewer* viewer = ContentViewer::Instance.get()) {
    // The viewer's own, as a cached one is: built beside the viewer's
    // environment, the two would stand in each other.
    viewer->CreateEnvironment(*environment);
  } else {
    BuildEnvironment(*environment);
    // While the holder shows a raw figure no walking component is added. AvoAssetBundleLoader
    // clears that flag when an avatar arrives.
    if (holder && !holder->IsCurrentModelAreRaw && !holder->HasWalkingComponent()) {
      holder->AddWalkingComponent();
      holder->RigidBodyKinematicStatus(true);
    }
  }
  RememberMyLastEnviromentChoise(path, itemName);
  if (ContentMenu* menu = ContentMenu::Instance.get()) {
    if (GameObject* list = menu->environmentListPanel()) list->SetActive(false);
    menu->ActivateBlackGround(false);
  }
  if ((holder = AvoCharacter::Instance.get())) holder->SetUpOnDefaultPosition();
  // The overlay also covers a figure that is still on its way.
  while (LoadingObj) co_await platform::NextFrame();
  // Every way out of LoadRawFigure clears LoadingObj, so the wait above ends with the figure's
  // failure as well as its success.
  HideOverlay();
}

// ---- a raw figure ---------------------------------------------------------------------

platform::Task AssetBundleLoader::LoadRawFigure(std::string path, std::string itemName, std::string scan_id) {
  platform::Engine& e = engine();
  // Raised before the first wait, so that an environment load finishing meanwhile sees it and
  // leaves the overlay up.
  LoadingObj = true;
  if (LoadingCanvas::Instance) LoadingCanvas::Instance->ActivateLoadResources();
  // Each failure below must go through this: a plain DownloadFailed would leave LoadingObj set,
  // and LoadNewEnvironment would go on waiting for it.
  auto fail = [this](const std::string& error) {
    DownloadFailed(error);
    LoadingObj = false;
  };

  // The picture comes while the mesh does, and is read and sent to the GPU
  // while the mesh is read; it is used only after the mesh, as the steps say.
  const std::string texture_path = ReplaceAll(path, ".obj", ".jpg");
  auto mesh_download = ResumableDownload::Start(e.web(), e.data(), path);
  // For a mesh "body.obj" the picture is asked for as "body.jpg".
  auto texture_download = ResumableDownload::Start(e.web(), e.data(), texture_path);
  std::unique_ptr<platform::BackgroundImageDecode> decode;
  std::optional<platform::DecodedImage> image;
  // Moves the picture on as far as it can go at the moment: from ended download to decoding, from
  // finished decoding to `image`. The tests of `decode` and `image` make sure that the data and
  // the result are each taken once. Capturing by reference works because the locals live in the
  // coroutine's frame across the waits. A failed download starts no decoding here; it is reported
  // after the mesh is done.
  auto picture_on_its_way = [&] {
    if (!decode && texture_download->Poll() && texture_download->succeeded())
      decode = platform::BackgroundImageDecode::Start(texture_download->TakeData(), texture_path);
    if (decode && !image && decode->done()) {
      image = decode->Take();
      if (image->texture) e.renderer().Prepare(image->texture);
    }
  };

  while (!mesh_download->Poll()) {
    ShowProgress(*mesh_download);
    picture_on_its_way();
    co_await platform::NextFrame();
  }
  if (!mesh_download->succeeded()) {
    fail(mesh_download->error());
    co_return;
  }
  auto read = platform::BackgroundObjRead::Start(mesh_download->TakeData());
  mesh_download.reset();
  while (!read->done()) {
    picture_on_its_way();
    co_await platform::NextFrame();
  }
  platform::ObjModel model = read->Take();
  // A text that parses but holds no faces is turned into an error, so the next check stops it
  // before an empty figure is made.
  if (model.ok() && model.groups.empty()) model.error = "a text without any faces";
  if (!model.ok()) {
    // Nothing would ever come of waiting for it.
    fail("The figure \"" + itemName + "\" cannot be read from " + path + ": " + model.error);
    co_return;
  }
  AvoCharacter* holder = AvoCharacter::Instance.get();
  if (!holder) {
    fail("The figure \"" + itemName + "\" has no figure holder to go to");
    co_return;
  }
  // Held weakly, since the object may be destroyed during the waits that follow and a plain
  // pointer would then dangle.
  WeakRef<GameObject> figure = platform::MakeObjObject(e, model, itemName, &holder->gameObject());
  for (const platform::ObjGroup& group : model.groups) e.renderer().Prepare(group.mesh);
  // Emptied before the wait for the picture, as nothing below reads it. The loop over its groups
  // has to come first.
  model = {};
  // Under the holder, but not drawn until it has its picture: a figure
  // without one would stand beside the current one meanwhile.
  figure->SetActive(false);

  while (!texture_download->Poll()) {
    ShowProgress(*texture_download);
    co_await platform::NextFrame();
  }
  if (!texture_download->succeeded()) {
    // A figure without its picture is not shown beside the current one.
    if (figure) e.Destroy(figure.get());
    fail(texture_download->error());
    co_return;
  }
  // This call lets a picture that is already decoded pass without costing another frame. The loop
  // also ends for an unreadable picture, which arrives as an image with no texture and an error
  // text.
  picture_on_its_way();
  while (!image) {
    co_await platform::NextFrame();
    picture_on_its_way();
  }
  if (!image->texture) {
    if (figure) e.Destroy(figure.get());
    fail("The picture of \"" + itemName + "\" cannot be read: " + image->error);
    co_return;
  }
  // Frames have passed since the holder was first fetched, so the old pointer may be stale; it is
  // fetched again and the figure's weak reference is tested with it.
  holder = AvoCharacter::Instance.get();
  if (!figure || !holder) {
    fail("The figure \"" + itemName + "\" was removed before it was shown");
    co_return;
  }
  if (auto* renderer = figure->GetComponentInChildren<platform::MeshRenderer>(true))
    if (platform::Material* material = renderer->material()) material->mainTexture = image->texture;
  figure->SetActive(true);
  holder->CreateCharacter(figure.get(), itemName, scan_id);
  // Stored only once the figure has been handed over, so a load that fails leaves the previously
  // remembered choice in place.
  RememberMyLastModelChoise(path, itemName);
  AlreadyLoaded = true;
  if (ContentMenu* menu = ContentMenu::Instance.get()) {
    menu->ActivateCharacteUI();
    menu->ActivateCharacteListUI();
    if (GameObject* panel = menu->profilePanel()) panel->SetActive(false);
    menu->SwapProfileSprite();
  }
  // The overlay stays three more seconds over the finished figure. LoadingObj falls only after
  // that, so an environment load waiting for it is held as long.
  co_await platform::WaitForSeconds{kShownPause};
  HideOverlay();
  LoadingObj = false;
}

// ---- remembering and restoring ------------------------------------------------------------

void AssetBundleLoader::RememberMyLastEnviromentChoise(const std::string& path, const std::string& name) {
  auto& prefs = engine().preferences();
  prefs.SetString(GlobalVariables::LastEnviromentPath, path);
  prefs.SetString(GlobalVariables::LastEnviromentName, name);
}

void AssetBundleLoader::RememberMyLastModelChoise(const std::string& path, const std::string& name) {
  auto& prefs = engine().preferences();
  prefs.SetString(GlobalVariables::LastModelPath, path);
  prefs.SetString(GlobalVariables::LastModelName, name);
  // 0 marks a raw figure and 1, written by BtnGetAssetBundle, an avatar. CheckLastRememberedModel
  // chooses its way of restoring by this value.
  prefs.SetInt(GlobalVariables::LastModelIsAvo, 0);
}

void AssetBundleLoader::CheckLastRememberedEnviroment() {
  auto& prefs = engine().preferences();
  std::string path = prefs.GetString(GlobalVariables::LastEnviromentPath);
  std::string name = prefs.GetString(GlobalVariables::LastEnviromentName);
  if (path.empty() || name.empty()) return;
  APIController* shop = APIController::Instance.get();
  if (!shop) return;
  // Name and address must both match the same catalogue entry, so an item that was withdrawn or
  // moved to another address is not loaded from the stored one.
  bool valid = false;
  for (const EnvironmentItem& item : shop->EnvironmentDatabase)
    valid = valid || (item.name == name && item.kivo_asset_url == path);
  if (!valid) return;
  if (LoadingCanvas::Instance) LoadingCanvas::Instance->ActivateLoadResources();
  StartTask(LoadAssets(path, name, true, ""));
}

void AssetBundleLoader::CheckLastRememberedModel() {
  if (AlreadyLoaded) return;
  // From here on a return has to take the overlay down itself or follow the start of a load that
  // does.
  if (LoadingCanvas::Instance) LoadingCanvas::Instance->ActivateLoadResources();
  auto& prefs = engine().preferences();
  const std::string path = prefs.GetString(GlobalVariables::LastModelPath);
  const std::string name = prefs.GetString(GlobalVariables::LastModelName);
  const int is_avo = prefs.GetInt(GlobalVariables::LastModelIsAvo, -1);
  APIController* shop = APIController::Instance.get();
  // Gives the reference below something to bind to when there is no catalogue, so the loop and the
  // empty check need no null test.
  const std::vector<ModelItem> empty;
  const std::vector<ModelItem>& models = shop ? shop->ModelsDatabase : empty;
  for (const ModelItem& item : models) {
    // Both 1 and -1, the default when nothing is stored, compare by name alone and in any letter
    // case. With 0 the title and the address must match exactly.
    if (is_avo != 0) {
      if (platform::ToLowerAscii(item.name) != platform::ToLowerAscii(name)) continue;
      ContentMenu* menu = ContentMenu::Instance.get();
      GameObject* panel = menu ? menu->profilePanel() : nullptr;
      BtnGetAssetBundle* button = nullptr;
      if (panel)
        for (BtnGetAssetBundle* b : panel->GetComponentsInChildren<BtnGetAssetBundle>(true))
          if (b->_itemName == name) {
            button = b;
            break;
          }
      if (!button) {
        // Nothing else would take the overlay down.
        engine().log().Warning("The remembered avatar \"" + name + "\" has no button to restore it with");
        HideOverlay();
        return;
      }
      // The click takes the same way as a user's tap, so the follow-up steps from
      // BtnGetAssetBundle::Init run too. OnBundleLoaded hides the panel again.
      panel->SetActive(true);
      if (auto* click = button->gameObject().GetComponent<platform::Button>()) click->Click();
      return;
    }
    if (item.title == name && item.kivo_asset_url == path) {
      if (LoadingCanvas::Instance) LoadingCanvas::Instance->ActivateLoadResources();
      StartTask(LoadAssets(path, name, false, item.scan_id));
      return;
    }
  }
  // Reached when no entry matched the stored choice. With entries A and B, the package named by A
  // is then loaded.
  if (models.empty()) {
    engine().log().Info("The catalogue holds no figure to show");
    HideOverlay();
    return;
  }
  if (AvoAssetBundleLoader* avatars = AvoAssetBundleLoader::Instance.get()) {
    avatars->LoadFirsttimeDefaultModel(models.front().name);
  } else {
    engine().log().Warning("There is no avatar-package loader for the first figure");
    HideOverlay();
  }
}

}  // namespace sculptora
