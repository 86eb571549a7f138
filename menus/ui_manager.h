// UIManager: the controller of the 3D viewer scene ("Viewer"). The current
// figure (the persistent figure holder) stands at the scene's spawn point
// inside the chosen environment; the viewer lists the catalogue's
// environments, re-creates the one chosen before, plays the avatar's
// animations on taps, offers the slide-in side menus and leads to AR, to the
// avatar editor and back to the menu. For a raw scan it hides AR and the
// editor and shows a banner that opens the scan's page at the shop.
//
// The asset loader hands it environments through ContentViewer (it becomes
// that Instance when its object is made). Their materials become unlit and
// white, and a terrain among them is turned into mesh pieces at run time
// (platform::TerrainToMesh).
#pragma once

#include <memory>
#include <vector>

#include "content/content_menu.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/template.h"
#include "platform/ui/widgets.h"

namespace platform {
class Animator;
}

namespace sculptora {

class SideMenu;

class UIManager : public platform::ComponentBase<UIManager>, public ContentViewer {
 public:
  // The viewer of the scene whose object was made last; absent once gone.
  static platform::WeakRef<UIManager> Instance;

  // Set in the scene.
  platform::WeakRef<platform::Animator> FigureAnimationController;  // filled at start when unset
  platform::WeakRef<platform::Button> IdleButton, DanceButton, JumpButton, DieButton;
  platform::WeakRef<platform::Button> EnvironmentShowButton;
  platform::WeakRef<platform::Button> BackToMenuButton;
  platform::WeakRef<platform::GameObject> RotateButton, ScaleUpButton, ScaleDownButton;
  platform::WeakRef<platform::Button> ARScene;
  platform::WeakRef<platform::Button> CharactedEditScene;
  platform::WeakRef<platform::GameObject> Environment;  // the one on display; the viewer's own
  platform::WeakRef<platform::GameObject> Character;    // made by CreateCharacter
  std::shared_ptr<platform::Template> EnviromentTemplate;  // carries a loader item
  platform::WeakRef<platform::GameObject> EnvironmentBundleParent;
  platform::WeakRef<platform::GameObject> SpawnPoint;
  platform::WeakRef<platform::GameObject> MainMenuWindow, ProfileWindow, SettingsWindow, PurchasesWindow;
  platform::WeakRef<platform::GameObject> CloseWindowButton;
  platform::WeakRef<platform::GameObject> RawBanner;  // carries a button
  platform::WeakRef<SideMenu> CurrentMenu;            // the side menu opened last

  void InitButtons();
  void CreateEnvironmentButtons();
  void SetAvoPosition();
  void CreateEnvironment(const platform::Template& environment) override;
  void CombineMesh();
  void CreateCharacter(const platform::Template& character);
  void ShowButtons();
  void OpenMainMenu();
  void OpenProfile();
  void OpenSettings();
  void OpenPurchases();
  void HideCurrentMenu();
  bool IsMenuActive() const;
  int previewsPending() const;

  void OnCreated() override;
  void Start() override;

 private:
  void OpenWindow(const platform::WeakRef<platform::GameObject>& window);
  // Closes the side menu opened last, if any, with no follow-up.
  void CloseCurrentMenu();

  std::vector<platform::TaskHandle> preview_tasks_;
};

}  // namespace sculptora
