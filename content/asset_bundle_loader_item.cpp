/*
 * Ties a button to one catalogue entry. The click listener is added on creation and reads the
 * fields only when tapped, so Init can fill them afterwards.
 */
#include "content/asset_bundle_loader_item.h"

#include "content/asset_bundle_loader.h"
#include "content/content_menu.h"

namespace sculptora {

void AssetBundleLoaderItem::OnCreated() {
  // The listener holds the item weakly, so a click after the item is gone does nothing instead of
  // using a dangling `this`.
  if (auto* button = gameObject().GetComponent<platform::Button>())
    button->onClick.AddListener([self = platform::WeakRef<AssetBundleLoaderItem>(this)] {
      if (self) self->OnClick();
    });
}

void AssetBundleLoaderItem::Init(std::string kivo_asset_url, std::string name, bool isEnviroment,
                                 std::string _scan_id) {
  preview_image = gameObject().GetComponentInChildren<platform::RawImage>(true);
  is_Enviroment = isEnviroment;
  path = std::move(kivo_asset_url);
  itemName = std::move(name);
  scan_id = std::move(_scan_id);
  // Only figure buttons get their name written on them; an environment's label stays as it was.
  if (!is_Enviroment)
    if (auto* label = gameObject().GetComponentInChildren<platform::Text>(true)) label->text = itemName;
}

void AssetBundleLoaderItem::OnClick() {
  if (ContentMenu* menu = ContentMenu::Instance.get()) {
    platform::GameObject* panel = is_Enviroment ? menu->environmentListPanel() : menu->profilePanel();
    if (panel) panel->SetActive(false);
  }
  if (AssetBundleLoader::Instance) AssetBundleLoader::Instance->LoadAssetItem(path, itemName, is_Enviroment, scan_id);
}

}  // namespace sculptora
