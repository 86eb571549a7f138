// The main menu's catalogue buttons: one per figure in the profile panel
// and one per environment in the environment list, each with its preview
// picture; the raw-or-avatar buttons; where the figure holder stands.
#include <string_view>

#include "account/api_controller.h"
#include "avatar/avo_character.h"
#include "content/asset_bundle_loader_item.h"
#include "content/btn_get_asset_bundle.h"
#include "menus/button_names.h"
#include "menus/main_menu_ui.h"
#include "menus/preview_address.h"
#include "platform/core/math.h"
#include "platform/core/text.h"
#include "platform/engine/engine.h"

namespace sculptora {

using platform::GameObject;
using platform::WeakRef;


// Start calls this before signing in, so it finds figures only when the shop client already holds
// a catalogue. An absent or empty one is passed over without a log line.
void MainMenuUI::CheckAndCreateItems() {
  if (APIController::Instance && !APIController::Instance->ModelsDatabase.empty())
    CreateButtons(APIController::Instance->ModelsDatabase);
}

// Adds to the buttons already there. To replace them, call DestroyUnusedelements first, or the
// same catalogue gives each figure a second button.
void MainMenuUI::CreateButtons(const std::vector<ModelItem>& database) {
  // Finished downloads are dropped so that the list does not grow with each call; running ones
  // stay and still count in previewsPending.
  std::erase_if(preview_tasks_, [](const platform::TaskHandle& task) { return !task.running(); });
  if (!ItemTemplate || !ItemsParent) {
    engine().log().Error("MainMenuUI.CreateButtons: the scene sets no figure button template or parent");
    return;
  }
  for (const ModelItem& item : database) {
    GameObject* button = engine().Instantiate(*ItemTemplate, ItemsParent.get());
    button->set_name(CatalogueButtonName("Figure", item.name));
    // The two kinds of figure get different components: a raw scan is opened with its scan_id, an
    // avatar with its name in lower case.
    if (item.isRaw != 0) {
      auto* loader_item = button->AddComponent<AssetBundleLoaderItem>();
      loader_item->Init(item.kivo_asset_url, item.title, false, item.scan_id);
      // The task gets a weak reference to the image, because the button can be destroyed while the
      // picture is still loading.
      preview_tasks_.push_back(StartTask(LoadPreviewImage(loader_item->preview_image, item.preview_url)));
    } else {
      auto* avatar_button = button->AddComponent<BtnGetAssetBundle>();
      avatar_button->Init(item.kivo_asset_url, platform::ToLowerAscii(item.name), item.title, item.isRaw);
      preview_tasks_.push_back(StartTask(LoadPreviewImage(avatar_button->preview_image, item.preview_url)));
    }
    ModelsButtons.emplace_back(button);
  }
}

// LoginSucces calls this on every successful sign-in, and it appends as CreateButtons does, so the
// old buttons must be gone by then.
void MainMenuUI::CreateEnvironmentButtons() {
  if (!APIController::Instance) return;
  if (!EnviromentTemplate || !EnvironmentBundleParent) {
    engine().log().Error("MainMenuUI.CreateEnvironmentButtons: the scene sets no environment button template or parent");
    return;
  }
  for (const EnvironmentItem& item : APIController::Instance->EnvironmentDatabase) {
    GameObject* button = engine().Instantiate(*EnviromentTemplate, EnvironmentBundleParent.get());
    button->set_name(CatalogueButtonName("Environment", item.name));
    auto* loader_item = button->GetComponent<AssetBundleLoaderItem>();
    // The template may already carry the component; a second one is added to the button only when
    // it does not.
    if (!loader_item) loader_item = button->AddComponent<AssetBundleLoaderItem>();
    loader_item->Init(item.kivo_asset_url, item.name, true, "");
    preview_tasks_.push_back(StartTask(LoadPreviewImage(loader_item->preview_image, item.preview_url)));
    EnvironmentButtons.emplace_back(button);
  }
}

platform::Task MainMenuUI::LoadPreviewImage(WeakRef<platform::RawImage> source, std::string path) {
  return LoadPreviewPicture(&engine(), std::move(source), std::move(path));
}

// Asks each task for its state, so finished ones still in the list add nothing: five tasks with
// two running give 2.
int MainMenuUI::previewsPending() const {
  int pending = 0;
  for (const auto& task : preview_tasks_) pending += task.running() ? 1 : 0;
  return pending;
}

// A button may already have been destroyed elsewhere, hence the test before each Destroy. Preview
// tasks are left in their list and count as pending until they end.
void MainMenuUI::DestroyUnusedelements() {
  for (auto& button : EnvironmentButtons)
    if (button) engine().Destroy(button.get());
  EnvironmentButtons.clear();
  for (auto& button : ModelsButtons)
    if (button) engine().Destroy(button.get());
  ModelsButtons.clear();
}

// With no figure holder the model counts as not raw, so the avatar button is the one shown.
void MainMenuUI::UpdadeIsRawButtonImage() {
  bool raw = AvoCharacter::Instance && AvoCharacter::Instance->IsCurrentModelAreRaw;
  if (ButtonForIsRaw) ButtonForIsRaw->gameObject().SetActive(raw);
  if (ButtonForAvaModel) ButtonForAvaModel->gameObject().SetActive(!raw);
  // The avatar's own button opens the editor; beside a raw scan's button the
  // editor has a button of its own. One way in at a time, not two side by side.
  if (CharactedEditScene) CharactedEditScene->gameObject().SetActive(raw);
}

void MainMenuUI::PlaceFigureHolder() {
  AvoCharacter* holder = AvoCharacter::Instance.get();
  if (!holder) return;
  GameObject& object = holder->gameObject();
  if (!object.activeSelf()) object.SetActive(true);
  if (SpawnPoint) {
    platform::Vec3 spawn = SpawnPoint->transform().position();
    // The world position is set last and so decides where the holder stands; the two differ when
    // its parent is not at the origin.
    object.transform().SetLocalPosition(spawn);
    object.transform().SetPosition(spawn);
  }
  // Half a turn about the vertical axis, whatever rotation the holder had before.
  object.transform().SetLocalRotation(platform::math::Euler({0, 180, 0}));
  if (!holder->IsCurrentModelAreRaw && holder->forDiceGame)
    holder->forDiceGame->transform().SetLocalPosition({0, 0, 0});
  if (holder->RawModel) holder->RawModel->transform().SetLocalPosition(AvoCharacter::kRawModelPosition);
  // The last word: where the holder stood when it was made.
  holder->SetUpOnDefaultPosition();
}

}  // namespace sculptora
