// Sections: start-up; buttons; environments; side menus.
#include "menus/ui_manager.h"

#include <string>

#include "account/api_controller.h"
#include "avatar/avo_character.h"
#include "content/asset_bundle_loader.h"
#include "content/asset_bundle_loader_item.h"
#include "menus/button_names.h"
#include "menus/preview_address.h"
#include "menus/side_menu.h"
#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/engine/engine.h"
#include "platform/prefs/preference_store.h"
#include "platform/resource/mesh.h"
#include "platform/terrain/terrain_to_mesh.h"
#include "shell/global_variables.h"
#include "shell/scene_names.h"
#include "webpages/web_view_controller.h"

namespace sculptora {

using platform::GameObject;
using platform::WeakRef;

WeakRef<UIManager> UIManager::Instance;

namespace {

constexpr const char* kUnlit = "Unlit/Texture";

// Environments are not lit: the shader draws their pictures as they are.
void MakeUnlitWhite(platform::MeshRenderer& renderer) {
  // Slots without a material are skipped; the others are changed in place.
  for (auto& material : renderer.materials) {
    if (!material) continue;
    material->shader = kUnlit;
    material->color = platform::Color::White();
  }
}

}  // namespace

// ---- start-up --------------------------------------------------------------------

void UIManager::OnCreated() {
  // Both are set before Start runs, because Start already calls into the loader, which hands
  // environments over through ContentViewer.
  Instance = this;
  ContentViewer::Instance = this;
}

void UIManager::Start() {
  engine().screen().set_orientation(platform::ScreenOrientation::kPortrait);
  // The holder may arrive switched off from another scene, so it is woken before the steps that
  // use it. The rest of Start also works without a holder; the raw banner is then hidden, as it is
  // for a figure that is not raw.
  AvoCharacter* holder = AvoCharacter::Instance.get();
  if (holder && !holder->gameObject().activeSelf()) holder->gameObject().SetActive(true);
  InitButtons();
  CreateEnvironmentButtons();
  if (auto* loader = engine().scenes().FindFirst<AssetBundleLoader>()) loader->RestoreEnv();
  SetAvoPosition();
  if (holder && holder->IsCurrentModelAreRaw) {
    if (ARScene) ARScene->gameObject().SetActive(false);
    if (CharactedEditScene) CharactedEditScene->gameObject().SetActive(false);
    if (auto* banner = RawBanner ? RawBanner->GetComponentInChildren<platform::Button>(true) : nullptr)
      banner->onClick.AddListener([] {
        // Both instances are read at the tap and not captured, so the page opened is that of the
        // figure held at that moment. With either one absent the tap does nothing.
        if (WebViewController::Instance && AvoCharacter::Instance)
          WebViewController::Instance->UpdateModel(AvoCharacter::Instance->scan_id);
      });
  } else if (RawBanner) {
    RawBanner->SetActive(false);
  }
  if (AssetBundleLoader::Instance) AssetBundleLoader::Instance->CheckLastRememberedEnviroment();
}

// Moves the position only; the holder keeps its rotation and scale. Without a spawn point it stays
// where it was.
void UIManager::SetAvoPosition() {
  if (AvoCharacter::Instance && SpawnPoint)
    AvoCharacter::Instance->transform().SetPosition(SpawnPoint->transform().position());
}

// ---- buttons ----------------------------------------------------------------------

void UIManager::CloseCurrentMenu() {
  // The slide-out starts; the scene load that follows does not wait for it.
  if (CurrentMenu) CurrentMenu->CloseWindow(nullptr);
}

// Meant to run once per scene: the AR and editor buttons only add their listeners, while the other
// buttons clear theirs first. The listeners hold the viewer weakly and reach the scenes through
// the engine pointer, so a scene change does not depend on the viewer.
void UIManager::InitButtons() {
  WeakRef<UIManager> self(this);
  platform::Engine* e = &engine();
  if (ARScene)
    ARScene->onClick.AddListener([self, e] {
      if (self) self->CloseCurrentMenu();
      // The holder goes along into the AR scene, so this is set before the load; the way to the
      // editor leaves it alone.
      if (AvoCharacter::Instance) AvoCharacter::Instance->RigidBodyKinematicStatus(true);
      e->scenes().LoadScene(std::string(scene_names::kARWrapper));
    });
  if (CharactedEditScene)
    CharactedEditScene->onClick.AddListener([self, e] {
      if (self) self->CloseCurrentMenu();
      e->scenes().LoadScene(std::string(scene_names::kCharacterEditor));
    });
  if (BackToMenuButton) {
    BackToMenuButton->onClick.RemoveAllListeners();  // the scene's own stay
    BackToMenuButton->onClick.AddListener([e] {
      // The environment chosen here is not brought back in the menu.
      e->preferences().DeleteKey(GlobalVariables::LastEnviromentName);
      e->preferences().DeleteKey(GlobalVariables::LastEnviromentPath);
      e->scenes().LoadScene(std::string(scene_names::kMenu));
    });
  }
  if (EnvironmentShowButton) {
    EnvironmentShowButton->onClick.RemoveAllListeners();
    EnvironmentShowButton->onClick.AddListener([self] {
      // The environment is looked up at each tap, so the button works on whichever one
      // CreateEnvironment put there last.
      if (self && self->Environment) self->Environment->SetActive(!self->Environment->activeSelf());
    });
  }
  AvoCharacter* holder = AvoCharacter::Instance.get();
  // The animation buttons are wired here only when the scene set no controller and the figure is
  // not raw. Otherwise they keep the listeners they already have.
  if (FigureAnimationController || !holder || holder->IsCurrentModelAreRaw) return;
  // When no avatar is found the controller stays unset. The buttons are wired all the same, since
  // each listener tests the controller at the tap.
  if (auto* avatar = engine().scenes().FindFirst<platform::Avatar>()) FigureAnimationController = avatar->animator();
  const std::pair<WeakRef<platform::Button>*, std::string_view> triggers[] = {
      {&IdleButton, GlobalVariables::IdleAnimationTrigger},
      {&DanceButton, GlobalVariables::DanceTrigger},
      {&JumpButton, GlobalVariables::JumpTrigger},
      {&DieButton, GlobalVariables::DieTrigger}};
  // Each listener keeps its own string copy of the trigger name, because it is called long after
  // this table has gone.
  for (const auto& [button, trigger] : triggers) {
    if (!*button) continue;
    (*button)->onClick.RemoveAllListeners();
    (*button)->onClick.AddListener([self, name = std::string(trigger)] {
      if (self && self->FigureAnimationController) self->FigureAnimationController->SetTrigger(name);
    });
  }
}

// Leaves DieButton as it is: that button is wired in InitButtons but is not switched on here.
void UIManager::ShowButtons() {
  for (const WeakRef<platform::Button>* button : {&IdleButton, &DanceButton, &JumpButton})
    if (*button) (*button)->gameObject().SetActive(true);
  for (const WeakRef<GameObject>* object : {&RotateButton, &ScaleUpButton, &ScaleDownButton})
    if (*object) (*object)->SetActive(true);
}

// ---- environments -------------------------------------------------------------------

void UIManager::CreateEnvironmentButtons() {
  // Reads the catalogue as it stands at this moment and only appends. Entries that arrive later
  // get no button from this call, and a second call would list the present ones again.
  if (!APIController::Instance || !EnviromentTemplate || !EnvironmentBundleParent) return;
  for (const EnvironmentItem& item : APIController::Instance->EnvironmentDatabase) {
    GameObject* button = engine().Instantiate(*EnviromentTemplate, EnvironmentBundleParent.get());
    button->set_name(CatalogueButtonName("Environment", item.name));
    auto* loader_item = button->GetComponent<AssetBundleLoaderItem>();
    if (!loader_item) loader_item = button->AddComponent<AssetBundleLoaderItem>();
    loader_item->Init(item.kivo_asset_url, item.name, true, "");
    // Buttons that all looked the same could not be told apart: each shows
    // its environment's title and preview.
    if (auto* label = button->GetComponentInChildren<platform::Text>(true)) label->text = item.title;
    // The button is usable before its picture arrives. The handle is kept so that previewsPending
    // can count the downloads still running.
    preview_tasks_.push_back(StartTask(LoadPreviewPicture(&engine(), loader_item->preview_image, item.preview_url)));
  }
}

// Replaces the environment on display, so that the viewer owns one at a time. The member has to be
// assigned before CombineMesh, which searches it for a terrain.
void UIManager::CreateEnvironment(const platform::Template& environment) {
  if (Environment) engine().Destroy(Environment.get());
  GameObject* built = engine().Instantiate(environment);
  Environment = built;
  // A holder that can already walk is left untouched, so choosing a second environment neither
  // adds the component twice nor changes the body's kinematic status again.
  if (AvoCharacter* holder = AvoCharacter::Instance.get(); holder && !holder->HasWalkingComponent()) {
    holder->AddWalkingComponent();
    holder->RigidBodyKinematicStatus(true);
  }
  for (platform::MeshRenderer* renderer : built->GetComponentsInChildren<platform::MeshRenderer>()) MakeUnlitWhite(*renderer);
  CombineMesh();
}

void UIManager::CombineMesh() {
  if (!Environment) return;
  // Takes the first terrain found, inactive ones included; an environment without one needs no
  // conversion.
  auto* terrain = Environment->GetComponentInChildren<platform::Terrain>(true);
  if (!terrain) return;
  auto* converter = terrain->gameObject().AddComponent<platform::TerrainToMesh>();
  // The mesh pieces do not exist yet when CreateEnvironment goes through the renderers, so they
  // get the same unlit white look here, once the conversion reports its end.
  converter->onConverted = [](platform::TerrainToMesh& done) {
    for (auto* renderer : done.gameObject().GetComponentsInChildren<platform::MeshRenderer>(true))
      MakeUnlitWhite(*renderer);
  };
}

// Replaces the character made by the previous call; the persistent figure holder is not involved.
void UIManager::CreateCharacter(const platform::Template& character) {
  if (Character) engine().Destroy(Character.get());
  Character = engine().Instantiate(character);
}

// ---- side menus ---------------------------------------------------------------------

void UIManager::OpenWindow(const WeakRef<GameObject>& window) {
  if (!window) return;
  // Switching the window on starts its slide-in through SideMenu::OnEnabled. A window without a
  // SideMenu leaves CurrentMenu empty, and HideCurrentMenu then has nothing to close.
  window->SetActive(true);
  CurrentMenu = window->GetComponent<SideMenu>();
}

void UIManager::OpenMainMenu() {
  OpenWindow(MainMenuWindow);
  // Only this menu brings up CloseWindowButton; the other windows open with it in whatever state
  // it is.
  if (CloseWindowButton) CloseWindowButton->SetActive(true);
}

void UIManager::OpenProfile() { OpenWindow(ProfileWindow); }

void UIManager::OpenSettings() { OpenWindow(SettingsWindow); }

void UIManager::OpenPurchases() { OpenWindow(PurchasesWindow); }

// CloseWindowButton is hidden by the follow-up, so it stays up until the slide has ended. It is
// held weakly because the scene can go away during the slide.
void UIManager::HideCurrentMenu() {
  if (!CurrentMenu) return;
  WeakRef<GameObject> catcher = CloseWindowButton;
  CurrentMenu->CloseWindow([catcher] {
    if (catcher) catcher->SetActive(false);
  });
}

int UIManager::previewsPending() const {
  int pending = 0;
  // Finished tasks stay in the list, so the running ones are counted and not the entries.
  for (const auto& task : preview_tasks_) pending += task.running() ? 1 : 0;
  return pending;
}

// A window that is sliding out still counts as active, since SideMenu switches it off only at the
// end of the slide.
bool UIManager::IsMenuActive() const {
  for (const WeakRef<GameObject>* window : {&MainMenuWindow, &ProfileWindow, &SettingsWindow, &PurchasesWindow})
    if (*window && (*window)->activeSelf()) return true;
  return false;
}

}  // namespace sculptora
