// SavedAvatarToFigure: brings what the avatar editor saved or loaded to
// the figure. After a save or a load (the scene binds both buttons to
// Refresh), the figure holder reloads the saved recipe of that race
// (LoadIfExist) when its current model is the avatar of that race. It waits
// for the end of the frame, so the button's own actions come first.
#pragma once

#include "platform/core/component.h"

namespace platform {
class Avatar;
}

namespace sculptora {

class SavedAvatarToFigure : public platform::ComponentBase<SavedAvatarToFigure> {
 public:
  // Set in the scene: the editor's avatar.
  platform::WeakRef<platform::Avatar> editorAvatar;

  void Refresh();

 private:
  platform::Task RefreshAtEndOfFrame();
};

}  // namespace sculptora
