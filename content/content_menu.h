// What the content loaders ask of the main menu (ContentMenu) and of the
// viewer (ContentViewer). Both live in folders above the loaders: the main
// menu implements ContentMenu and, when it starts, becomes its Instance (as
// it becomes MainMenuUI::Instance); the viewer implements ContentViewer and
// becomes its Instance when its object is made (as UIManager::Instance).
// The loaders test them for presence as they would test those instances:
//
//   if (ContentMenu::Instance) ContentMenu::Instance->ActivateCharacteUI();
#pragma once

#include "platform/core/object.h"

namespace platform {
class GameObject;
class Template;
}  // namespace platform

namespace sculptora {

class ContentMenu {
 public:
  static platform::WeakInterface<ContentMenu> Instance;

  // The environment list panel (ScrollViewEnviroment) and the profile panel
  // (ProfilePanel) that holds the figure buttons; null when it has none.
  virtual platform::GameObject* environmentListPanel() = 0;
  virtual platform::GameObject* profilePanel() = 0;
  virtual void ActivateBlackGround(bool active) = 0;
  virtual void ActivateCharacteUI() = 0;
  virtual void ActivateCharacteListUI() = 0;
  virtual void SwapProfileSprite() = 0;

 protected:
  ~ContentMenu() = default;
};

class ContentViewer {
 public:
  static platform::WeakInterface<ContentViewer> Instance;

  // Builds the environment from its template in the viewer.
  virtual void CreateEnvironment(const platform::Template& environment) = 0;

 protected:
  ~ContentViewer() = default;
};

}  // namespace sculptora
