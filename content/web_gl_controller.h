// WebGlController: a viewer for a single link. The user types or pastes
// the address of a package holding one object "Model" (an environment, a
// figure), taps the button, and the object is shown at the origin in front
// of the orbit camera. It uses neither the catalogue nor the scene loader
// nor the stored preferences; the package cache is emptied when it starts
// and when the app quits, so every link is fetched afresh.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/ui/widgets.h"

namespace platform {
class OrbitCamera;
}

namespace sculptora {

class WebGlController : public platform::ComponentBase<WebGlController> {
 public:
  // Set in the scene.
  platform::WeakRef<platform::InputField> AssetBundleLink;
  platform::WeakRef<platform::Button> ButttonLoading;
  platform::Event OnStartLoading;
  platform::Event OnEndLoading;
  platform::WeakRef<platform::GameObject> PanelLoading;
  platform::WeakRef<platform::Image> LoadingIndicator;  // not used
  platform::WeakRef<platform::Text> ErrorText;
  // Ours: what has arrived, on the loading panel.
  platform::WeakRef<platform::Text> ProgressText;

  static constexpr float kCameraDistance = 14.3f;

  void Load();
  void StartLoading();
  void EndLoading();
  void ResetOrbitCamera();

  void OnCreated() override;
  void OnAppQuit() override;

 private:
  platform::Task LoadAssetByLink();
  void ShowReceived(uint64_t bytes);
  platform::OrbitCamera* Camera() const;
};

}  // namespace sculptora
