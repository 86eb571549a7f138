/*
 * Keeps one avatar package request and watches it from the frame loop. GetAssetBundle stores the
 * name and the follow-up steps and starts the package loader. Update polls that loader while
 * bundleLoading is set and ends in OnBundleLoaded or OnBundleFailed, which both clear the flag. A
 * second request made meanwhile overwrites the stored name and steps, so the outcome is judged
 * against the newer one.
 */
#include "content/avo_asset_bundle_loader.h"

#include "avatar/avo_character.h"
#include "avatar/figure_holder_menu.h"
#include "content/asset_bundle_loader.h"
#include "content/content_menu.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/dynamic_package_loader.h"
#include "platform/avatar/race_library.h"
#include "platform/engine/engine.h"
#include "platform/core/singleton.h"
#include "platform/core/text.h"
#include "shell/loading_canvas.h"
#include "shell/preference_keys.h"
#include "platform/prefs/preference_store.h"

namespace sculptora {

using platform::WeakRef;

WeakRef<AvoAssetBundleLoader> AvoAssetBundleLoader::Instance;

namespace {

// The package's name: lower case, "{0}" as the platform's folder.
std::string PackageName(const std::string& figure) {
  // Lowering comes first so that the inserted folder keeps its capitals: "{0}/Robot" becomes
  // "{0}/robot" and then "Bundles/Android/robot".
  std::string name = platform::ToLowerAscii(figure);
  for (size_t at = name.find("{0}"); at != std::string::npos; at = name.find("{0}", at))
    name.replace(at, 3, AvoAssetBundleLoader::kPlatformFolder);
  return name;
}

}  // namespace

void AvoAssetBundleLoader::OnCreated() { platform::ClaimSingleInstance(this, Instance); }

void AvoAssetBundleLoader::GetAssetBundle(std::string _assetBundleToGet, FollowUpSteps _bundleLoaded) {
  LoadingCanvas* canvas = LoadingCanvas::Instance.get();
  if (canvas) canvas->ActivateLoadResources();
  bundleLoaded = std::move(_bundleLoaded);
  assetBundleToGet = std::move(_assetBundleToGet);
  if (assetBundleToGet.empty()) {
    // Nothing to load: nothing else would take the overlay down.
    engine().log().Warning("An avatar figure without a name was asked for");
    if (canvas) canvas->DeActivateLoadResources();
    return;
  }
  // Set before the loader is looked up; if there is none, OnBundleFailed clears it again.
  bundleLoading = true;
  platform::DynamicPackageLoader* loader = platform::DynamicPackageLoader::Instance.get();
  if (!loader) return OnBundleFailed("there is no avatar package loader");
  loader->LoadPackage(PackageName(assetBundleToGet), "", "");
}

void AvoAssetBundleLoader::Update() {
  if (!bundleLoading) return;
  platform::DynamicPackageLoader* loader = platform::DynamicPackageLoader::Instance.get();
  if (!loader) return OnBundleFailed("the avatar package loader is gone");
  if (loader->packagesDownloading()) {
    if (LoadingCanvas::Instance)
      LoadingCanvas::Instance->UpdateProgressValue(
          loader->packageManager().DownloadProgress(PackageName(assetBundleToGet)));
    return;
  }
  loader->percentDone = 100;
  // Ended is not arrived: a package that failed runs none of the steps.
  const platform::PackageLoadResult& result = loader->lastResult();
  // The name is compared too, because the last result belongs to the loader and may be about
  // another package.
  if (result.succeeded && result.package == PackageName(assetBundleToGet)) {
    OnBundleLoaded();
  } else {
    OnBundleFailed(result.error.empty() ? "it did not arrive" : result.error);
  }
}

void AvoAssetBundleLoader::OnBundleFailed(const std::string& error) {
  // Without this, Update would report the same failure again on the next frame.
  bundleLoading = false;
  engine().log().Error("The avatar package \"" + assetBundleToGet + "\" could not be loaded: " + error);
  if (LoadingCanvas* canvas = LoadingCanvas::Instance.get()) {
    canvas->ErrorPopupStatus(true);
    canvas->DeActivateLoadResources();
  }
}

void AvoAssetBundleLoader::OnBundleLoaded() {
  // Cleared before the follow-up steps run, so that a step which asks for another package keeps
  // the flag it sets.
  bundleLoading = false;
  bundleLoaded.Invoke();
  AvoCharacter* holder = AvoCharacter::Instance.get();
  ContentMenu* menu = ContentMenu::Instance.get();
  // LoadNewEnvironment reads this flag before it adds a walking component.
  if (holder) holder->IsCurrentModelAreRaw = false;
  if (FigureHolderMenu::Instance) FigureHolderMenu::Instance->UpdadeIsRawButtonImage();
  if (menu) {
    if (platform::GameObject* panel = menu->profilePanel()) panel->SetActive(false);
    menu->SwapProfileSprite();
  }
  if (holder) holder->FindAnimationController();
  if ((menu = ContentMenu::Instance.get())) {
    menu->ActivateCharacteUI();
    menu->ActivateCharacteListUI();
  }
  if ((holder = AvoCharacter::Instance.get()) && holder->_avatar) holder->forDiceGame = &holder->_avatar->gameObject();
  // Compares the requested name as it was given, letter case included: "robot" writes nothing,
  // while "Robot" or another name stores 1.
  if (assetBundleToGet != kDefaultRace) engine().preferences().SetInt(preference_keys::kFirstLaunch, 1);
  StartTask(HideOverlayLater());
}

platform::Task AvoAssetBundleLoader::HideOverlayLater() {
  co_await platform::WaitForSeconds{kOverlayPause};
  if (LoadingCanvas::Instance) LoadingCanvas::Instance->DeActivateLoadResources();
}

// `modelName` only chooses the package; the race is kDefaultRace whatever the name. The library is
// updated for that race before the avatar changes to it. No step stores a last figure, so this
// default is not remembered as a choice.
void AvoAssetBundleLoader::LoadFirsttimeDefaultModel(const std::string& modelName) {
  platform::Engine* e = &engine();
  FollowUpSteps steps;
  steps.AddListener([] {
    if (AvoCharacter::Instance) AvoCharacter::Instance->EnableAvo();
  });
  steps.AddListener([e] {
    if (auto* library = e->scenes().FindFirst<platform::RaceLibrary>()) library->UpdateForRace(kDefaultRace);
  });
  steps.AddListener([e] {
    if (auto* loader = e->scenes().FindFirst<AssetBundleLoader>()) loader->AlreadyLoaded = true;
  });
  steps.AddListener([e] {
    if (auto* avatar = e->scenes().FindFirst<platform::Avatar>()) avatar->ChangeRace(kDefaultRace);
  });
  GetAssetBundle(modelName, std::move(steps));
}

}  // namespace sculptora
