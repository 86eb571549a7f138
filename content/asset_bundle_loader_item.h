// AssetBundleLoaderItem: the button behind an environment (main menu and
// viewer) or a raw figure (main menu). It carries one catalogue entry's
// download data and hands it to the asset loader when tapped.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/ui/widgets.h"

namespace sculptora {

class AssetBundleLoaderItem : public platform::ComponentBase<AssetBundleLoaderItem> {
 public:
  std::string path;
  std::string itemName;
  std::string scan_id;
  bool is_Enviroment = false;
  platform::WeakRef<platform::RawImage> preview_image;

  void Init(std::string kivo_asset_url, std::string name, bool isEnviroment, std::string _scan_id);
  void OnClick();

  void OnCreated() override;
};

}  // namespace sculptora
