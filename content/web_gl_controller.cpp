#include "content/web_gl_controller.h"

#include "platform/avatar/orbit_camera.h"
#include "platform/engine/engine.h"
#include "platform/core/template.h"
#include "platform/formats/asset_package.h"
#include "platform/net/resumable_download.h"
#include "platform/net/web_client.h"

namespace sculptora {

using platform::WeakRef;

platform::OrbitCamera* WebGlController::Camera() const {
  return engine().scenes().FindFirst<platform::OrbitCamera>();
}

void WebGlController::OnCreated() {
  engine().web().packageCache().Clear();
  WeakRef<WebGlController> self(this);
  if (ButttonLoading) ButttonLoading->onClick.AddListener([self] {
      if (self) self->Load();
    });
  OnStartLoading.AddListener([self] {
    if (self) self->StartLoading();
  });
  OnEndLoading.AddListener([self] {
    if (self) self->EndLoading();
  });
  OnEndLoading.AddListener([self] {
    if (self) self->ResetOrbitCamera();
  });
}

void WebGlController::OnAppQuit() { engine().web().packageCache().Clear(); }

void WebGlController::Load() {
  if (!AssetBundleLink || AssetBundleLink->text().empty()) return;
  StartTask(LoadAssetByLink());
}

void WebGlController::StartLoading() {
  if (PanelLoading) PanelLoading->SetActive(true);
}

void WebGlController::EndLoading() {
  if (PanelLoading) PanelLoading->SetActive(false);
}

void WebGlController::ShowReceived(uint64_t bytes) {
  if (ProgressText) ProgressText->text = platform::FormatByteCount(bytes);
}

void WebGlController::ResetOrbitCamera() {
  if (platform::OrbitCamera* camera = Camera()) camera->distance = kCameraDistance;
}

platform::Task WebGlController::LoadAssetByLink() {
  platform::Engine& e = engine();
  if (platform::OrbitCamera* camera = Camera(); camera && camera->target) e.Destroy(camera->target.get());
  OnStartLoading.Invoke();
  platform::DownloadOptions options;
  options.kind = platform::ResponseKind::kAssetPackage;
  options.headers.emplace("Access-Control-Allow-Origin", "*");
  auto download = platform::ResumableDownload::Start(e.web(), e.data(), AssetBundleLink->text(), options);
  while (!download->Poll()) {
    ShowReceived(download->receivedBytes());
    co_await platform::NextFrame();
  }
  OnEndLoading.Invoke();
  if (!download->succeeded()) {
    if (ErrorText) ErrorText->text = download->error();
    co_return;
  }
  std::string error;
  auto model = download->package()->LoadObject(e, "Model", error);
  if (!model) {
    if (ErrorText) ErrorText->text = error;
    co_return;
  }
  platform::GameObject* shown = e.Instantiate(*model);
  shown->transform().SetPosition({0, 0, 0});
  shown->transform().SetRotation(platform::Quat(1, 0, 0, 0));
  if (platform::OrbitCamera* camera = Camera()) camera->target = shown;
}

}  // namespace sculptora
