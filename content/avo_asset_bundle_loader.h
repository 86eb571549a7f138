// AvoAssetBundleLoader: loads the avatar package of an avatar figure
// (catalogue entries with isRaw 0) through the avatar component's package
// loader, shows its progress on the download overlay and, once the package
// is there, runs the caller's follow-up steps and switches the main menu to
// the avatar. A package that cannot be had is reported (log, error pop-up,
// overlay hidden) and none of the follow-up steps run, so nothing is
// remembered of a figure that never arrived.
//
// The first-time default figure (LoadFirsttimeDefaultModel) is the avatar
// of the race "robot", which the app carries itself.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "content/follow_up_steps.h"

namespace sculptora {

class AvoAssetBundleLoader : public platform::ComponentBase<AvoAssetBundleLoader> {
 public:
  static platform::WeakRef<AvoAssetBundleLoader> Instance;

  bool bundleLoading = false;
  FollowUpSteps bundleLoaded;
  std::string assetBundleToGet;

  static constexpr const char* kPlatformFolder = "Bundles/Android";
  static constexpr const char* kDefaultRace = "robot";
  static constexpr float kOverlayPause = 1.0f;

  void GetAssetBundle(std::string _assetBundleToGet, FollowUpSteps _bundleLoaded);
  void LoadFirsttimeDefaultModel(const std::string& modelName);

  void OnCreated() override;
  void Update() override;

 private:
  void OnBundleLoaded();
  void OnBundleFailed(const std::string& error);
  platform::Task HideOverlayLater();
};

}  // namespace sculptora
