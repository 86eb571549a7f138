// BtnGetAssetBundle: the main menu's button for one avatar figure. Init
// fills it from the catalogue entry and builds the steps that follow once
// the figure's avatar package is there (show the avatar, take its race,
// remember the choice); a tap loads the package by name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/component.h"
#include "content/follow_up_steps.h"
#include "platform/ui/widgets.h"

namespace sculptora {

class BtnGetAssetBundle : public platform::ComponentBase<BtnGetAssetBundle> {
 public:
  std::string assetBundleToGet;  // the figure's kivo_asset_url
  int32_t is_raw = 0;
  FollowUpSteps bundleLoaded;
  platform::WeakRef<platform::RawImage> preview_image;
  std::string _itemName;  // the figure's name, lower-cased by the caller

  void Init(std::string itemKivoAssetUrl, std::string itemName, std::string title, int32_t isRaw);
};

}  // namespace sculptora
