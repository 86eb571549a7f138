/*
 * Changes scenes behind an overlay and updates the widgets of the load and download overlays.
 * LoadScene starts a coroutine that shows the overlay, lets a frame end, begins the load and polls
 * it; the completion callback hides the overlay through OnLoaded. Update turns the Back key into
 * an action chosen by the active scene's name. Widget references are checked before use, so a
 * scene may leave them unset.
 */
#include "shell/loading_canvas.h"

#include "platform/engine/engine.h"
#include "platform/core/singleton.h"
#include "platform/net/resumable_download.h"
#include "shell/scene_names.h"

namespace sculptora {

using platform::WeakRef;

WeakRef<LoadingCanvas> LoadingCanvas::Instance;

void LoadingCanvas::OnCreated() { platform::ClaimSingleInstance(this, Instance); }

void LoadingCanvas::LoadScene(std::string name, bool showWebView) {
  StartTask(LoadAsyncScene(std::move(name), showWebView));
}

platform::Task LoadingCanvas::LoadAsyncScene(std::string sceneName, bool showWebView) {
  Activate();
  // Lets the frame with the overlay finish before the load begins.
  co_await platform::EndOfFrame();
  auto operation = engine().scenes().LoadSceneAsync(sceneName);
  // Holds a weak reference, since the load may complete after this component is gone.
  operation->OnCompleted([self = WeakRef<LoadingCanvas>(this)](platform::AsyncOperation& op) {
    if (self) self->OnLoaded(op);
  });
  while (!operation->isDone()) co_await platform::WaitForSeconds{0.1f};
  // Only a load with showWebView goes on to the sign-out clean-up, and only once the operation is
  // done.
  if (!showWebView) co_return;
  signOutCleanUp.Run(engine().log());
}

void LoadingCanvas::Activate() {
  if (LoadingImage) LoadingImage->SetActive(true);
}

void LoadingCanvas::DeActivate() {
  if (LoadingImage) LoadingImage->SetActive(false);
}

void LoadingCanvas::ActivateLoadResources() {
  if (LoadingImageResources) LoadingImageResources->SetActive(true);
}

void LoadingCanvas::DeActivateLoadResources() {
  if (LoadingImageResources) LoadingImageResources->SetActive(false);
}

void LoadingCanvas::UpdateProgressValue(float v) {
  if (ProgressIndicator) ProgressIndicator->set_fillAmount(v);
  // Removes a byte count left by a download of unknown size.
  if (ProgressText) ProgressText->text.clear();
}

void LoadingCanvas::UpdateProgressBytes(uint64_t bytes) {
  if (ProgressIndicator) ProgressIndicator->set_fillAmount(0);
  if (ProgressText) ProgressText->text = platform::FormatByteCount(bytes);
}

void LoadingCanvas::ErrorPopupStatus(bool isActive) {
  if (_errorPopup) _errorPopup->SetActive(isActive);
}

void LoadingCanvas::LoadLastAssetItem() {
  if (retryLastAssetItem) {
    retryLastAssetItem();
  } else {
    engine().log().Warning("LoadLastAssetItem: there is no asset loader to retry with");
  }
}

void LoadingCanvas::OnLoaded(platform::AsyncOperation&) { DeActivate(); }

void LoadingCanvas::Update() {
  if (!engine().input().GetKeyDown(platform::kBackKey)) return;
  switch (BackActionFor(engine().scenes().activeSceneName())) {
    case BackAction::kQuit: engine().application().Quit(); break;
    case BackAction::kMenuDirect: engine().scenes().LoadScene(std::string(scene_names::kMenu)); break;
    case BackAction::kMenuWithOverlay: LoadScene(std::string(scene_names::kMenu), false); break;
    case BackAction::kNothing: break;
  }
}

}  // namespace sculptora
