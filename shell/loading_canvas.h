// LoadingCanvas: the persistent scene loader. It changes scenes behind the
// scene-load overlay, shows the download overlay with its progress indicator
// and the error pop-up, and answers the device's Back key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/ui/widgets.h"
#include "shell/sign_out_clean_up.h"

namespace sculptora {

class LoadingCanvas : public platform::ComponentBase<LoadingCanvas> {
 public:
  static platform::WeakRef<LoadingCanvas> Instance;

  // Set in the scene.
  platform::WeakRef<platform::GameObject> LoadingImage;           // may be absent
  platform::WeakRef<platform::GameObject> LoadingImageResources;  // download overlay
  platform::WeakRef<platform::Image> ProgressIndicator;
  // Under the indicator: the bytes received, for downloads of unknown size.
  platform::WeakRef<platform::Text> ProgressText;
  platform::WeakRef<platform::GameObject> _errorPopup;
  // Wired by the app composition.
  SignOutCleanUp signOutCleanUp;
  std::function<void()> retryLastAssetItem;

  // Starts the scene change as a task of the loader; returns at once.
  void LoadScene(std::string name, bool showWebView);
  void Activate();
  void DeActivate();
  void ActivateLoadResources();
  void DeActivateLoadResources();
  void UpdateProgressValue(float v);
  // A download whose size is unknown: the indicator cannot fill, so the
  // text under it counts what has arrived ("12.4 MB").
  void UpdateProgressBytes(uint64_t bytes);
  void ErrorPopupStatus(bool isActive);
  void LoadLastAssetItem();
  void OnLoaded(platform::AsyncOperation& operation);

  void OnCreated() override;
  void Update() override;

 private:
  platform::Task LoadAsyncScene(std::string sceneName, bool showWebView);
};

}  // namespace sculptora
