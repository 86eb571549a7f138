// What the content loaders ask of the main menu and of the viewer. Both
// live in a folder above the loaders: each implements its interface here
// and names itself the live one while its scene runs, so the loaders go
// through a presence test, as they would with the menu's and the viewer's
// class-wide instances:
//
//   class MainMenuUI : public ComponentBase<MainMenuUI>, public ContentMenu {
//     void Start() override { ContentMenu::SetLive(this, this); ... }
//   };
//   if (ContentMenu* menu = ContentMenu::Live()) menu->ActivateCharacteUI();
//
// A live one reads absent once its object is gone.
#pragma once

#include "platform/core/object.h"

namespace platform {
class GameObject;
class Template;
}  // namespace platform

namespace sculptora {

class ContentMenu {
 public:
  virtual ~ContentMenu() = default;

  // The environment list panel (ScrollViewEnviroment) and the profile panel
  // (ProfilePanel) that holds the figure buttons; null when it has none.
  virtual platform::GameObject* environmentListPanel() = 0;
  virtual platform::GameObject* profilePanel() = 0;
  virtual void ActivateBlackGround(bool active) = 0;
  virtual void ActivateCharacteUI() = 0;
  virtual void ActivateCharacteListUI() = 0;
  virtual void SwapProfileSprite() = 0;
  virtual void UpdadeIsRawButtonImage() = 0;

  static ContentMenu* Live();
  // `owner` is the menu's component: the menu is live while it is.
  static void SetLive(platform::Object* owner, ContentMenu* menu);
};

class ContentViewer {
 public:
  virtual ~ContentViewer() = default;
  // Builds the environment from its template in the viewer.
  virtual void CreateEnvironment(const platform::Template& environment) = 0;

  static ContentViewer* Live();
  static void SetLive(platform::Object* owner, ContentViewer* viewer);
};

}  // namespace sculptora
