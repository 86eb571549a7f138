/*
 * Wires two buttons to handlers that each show one list, hide the other and disable their own
 * button. Neither handler runs at creation, so the scene's own state stands until the first tap.
 */
#include "menus/avatar_preview_buttons_controller.h"

namespace sculptora {

void AvatarPreviewButtonsController::OnCreated() {
  // The listeners hold a weak reference, so a tap after the controller is gone does nothing.
  platform::WeakRef<AvatarPreviewButtonsController> self(this);
  if (emotionButton)
    emotionButton->onClick.AddListener([self] {
      if (self) self->ShowEmotions();
    });
  if (haircutsButton)
    haircutsButton->onClick.AddListener([self] {
      if (self) self->ShowHaircuts();
    });
}

void AvatarPreviewButtonsController::ShowEmotions() {
  if (emotionsScroll) emotionsScroll->SetActive(true);
  if (haircutsScroll) haircutsScroll->SetActive(false);
  if (haircutsButton) haircutsButton->interactable = true;
  if (emotionButton) emotionButton->interactable = false;
}

void AvatarPreviewButtonsController::ShowHaircuts() {
  if (haircutsScroll) haircutsScroll->SetActive(true);
  if (emotionsScroll) emotionsScroll->SetActive(false);
  if (emotionButton) emotionButton->interactable = true;
  if (haircutsButton) haircutsButton->interactable = false;
}

}  // namespace sculptora
