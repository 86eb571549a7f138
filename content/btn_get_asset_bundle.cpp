/*
 * Sets up a menu button that loads an avatar package. Init builds the follow-up steps, and a tap
 * hands them to AvoAssetBundleLoader, which runs them only once the package has arrived.
 */
#include "content/btn_get_asset_bundle.h"

#include "avatar/avo_character.h"
#include "content/asset_bundle_loader.h"
#include "content/avo_asset_bundle_loader.h"
#include "content/content_menu.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/race_library.h"
#include "platform/engine/engine.h"
#include "shell/global_variables.h"
#include "platform/prefs/preference_store.h"

namespace sculptora {

void BtnGetAssetBundle::Init(std::string itemKivoAssetUrl, std::string itemName, std::string title, int32_t isRaw) {
  _itemName = itemName;
  preview_image = gameObject().GetComponentInChildren<platform::RawImage>(true);
  is_raw = isRaw;
  assetBundleToGet = itemKivoAssetUrl;
  if (auto* label = gameObject().GetComponentInChildren<platform::Text>(true)) label->text = title;

  platform::Engine* e = &engine();
  // Starts from an empty list, so another Init does not append the steps a second time.
  bundleLoaded = FollowUpSteps();
  bundleLoaded.AddListener([] {
    if (AvoCharacter::Instance) AvoCharacter::Instance->EnableAvo();
  });
  bundleLoaded.AddListener([e, race = _itemName] {
    if (auto* library = e->scenes().FindFirst<platform::RaceLibrary>()) library->UpdateForRace(race);
  });
  // As a follow-up step this does not run for a package that failed, so the earlier remembered
  // figure stays. CheckLastRememberedModel later finds this button by the stored name.
  bundleLoaded.AddListener([e, url = itemKivoAssetUrl, name = _itemName] {
    e->preferences().SetString(GlobalVariables::LastModelPath, url);
    e->preferences().SetString(GlobalVariables::LastModelName, name);
    e->preferences().SetInt(GlobalVariables::LastModelIsAvo, 1);
  });
  bundleLoaded.AddListener([e] {
    if (auto* loader = e->scenes().FindFirst<AssetBundleLoader>()) loader->AlreadyLoaded = true;
  });
  bundleLoaded.AddListener([] {
    if (ContentMenu* menu = ContentMenu::Instance.get()) menu->ActivateCharacteUI();
  });
  bundleLoaded.AddListener([] {
    if (ContentMenu* menu = ContentMenu::Instance.get()) menu->ActivateCharacteListUI();
  });
  bundleLoaded.AddListener([] {
    if (AvoCharacter* holder = AvoCharacter::Instance.get(); holder && holder->_avatar)
      holder->forDiceGame = &holder->_avatar->gameObject();
  });
  // Placed after the library step, so the library has been updated for the race when the avatar
  // changes to it.
  bundleLoaded.AddListener([e, race = _itemName] {
    if (auto* avatar = e->scenes().FindFirst<platform::Avatar>()) avatar->ChangeRace(race);
  });

  if (auto* button = gameObject().GetComponent<platform::Button>()) {
    // The weak reference covers a button destroyed before the click. The steps are passed as a
    // copy, so the button keeps its own for the next tap.
    button->onClick.AddListener([self = platform::WeakRef<BtnGetAssetBundle>(this), name = itemName] {
      if (self && AvoAssetBundleLoader::Instance) AvoAssetBundleLoader::Instance->GetAssetBundle(name, self->bundleLoaded);
    });
  }
}

}  // namespace sculptora
