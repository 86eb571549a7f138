// AvatarPreviewButtonsController: two tabs switching between the emotions
// list and the haircuts list; the tab of the list shown is not tappable.
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/ui/widgets.h"

namespace sculptora {

class AvatarPreviewButtonsController
    : public platform::ComponentBase<AvatarPreviewButtonsController> {
 public:
  platform::WeakRef<platform::GameObject> emotionsScroll;
  platform::WeakRef<platform::GameObject> haircutsScroll;
  platform::WeakRef<platform::Button> emotionButton;
  platform::WeakRef<platform::Button> haircutsButton;

  void OnCreated() override;

 private:
  void ShowEmotions();
  void ShowHaircuts();
};

}  // namespace sculptora
