// WebViewController: the persistent owner of the in-app web pages. This file
// holds its start-up: the single-instance rule, the device settings made on
// its first frame, and LoadMenuScene, which opens "Menu" behind the
// controller's own start-up loading screen.
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace sculptora {

class WebViewController : public platform::ComponentBase<WebViewController> {
 public:
  static platform::WeakRef<WebViewController> Instance;

  // Set in the scene: the start-up loading screen.
  platform::WeakRef<platform::GameObject> LoadingCanvas1;

  void LoadMenuScene();

  void OnCreated() override;
  void Start() override;

 private:
  platform::Task LoadMenuTask();
};

}  // namespace sculptora
