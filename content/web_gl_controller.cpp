/*
 * Downloads the package at the typed link, takes its "Model" object and puts it in front of the
 * orbit camera. A tap starts one coroutine, which raises OnStartLoading, polls the download once a
 * frame while showing the byte count, then raises OnEndLoading and either writes an error or shows
 * the model. The camera's target doubles as the record of what is on show: the next load destroys
 * it first.
 */
#include "content/web_gl_controller.h"

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/avatar/orbit_camera.h"
#include "platform/engine/engine.h"
#include "platform/core/template.h"
#include "platform/formats/asset_package.h"
#include "platform/net/resumable_download.h"
#include "platform/net/web_client.h"

namespace sculptora {

using platform::WeakRef;

namespace {

// A model that comes with animations plays its first one on and on, as a
// viewer of one model is expected to; a damaged animation only costs the
// motion, the model is shown still.
void PlayFirstAnimation(platform::Engine& e, const platform::AssetPackage& package,
                        platform::GameObject& model) {
  std::string error;
  for (const std::shared_ptr<platform::AnimationClip>& clip : package.Animations(error)) {
    // Clips are matched to the object by root name; one made for another root is skipped, and the
    // first match ends the search.
    if (clip->root != model.name()) continue;
    clip->loop = true;
    auto controller = std::make_shared<platform::AnimatorController>();
    controller->AddState(clip->name, clip);
    model.AddComponent<platform::Animator>()->set_controller(std::move(controller));
    return;
  }
  // Reached only when no clip matched; with an empty error the model is just shown still and
  // nothing is logged.
  if (!error.empty()) e.log().Warning("Link viewer: the model is shown without its animation: " + error);
}

}  // namespace

platform::OrbitCamera* WebGlController::Camera() const {
  return engine().scenes().FindFirst<platform::OrbitCamera>();
}

void WebGlController::OnCreated() {
  engine().web().packageCache().Clear();
  // The listeners hold a weak reference, so one that fires after this component is gone does
  // nothing.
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
  // A missing or empty field is ignored: no events fire and the present model stays.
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
  // The old model goes before the download begins, so a failed load leaves the view without it.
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
  // Raised before the outcome is checked, so the panel closes and the camera distance is reset on
  // failure too.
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
  // At the origin, turned as the package has it: an exporter's root turn
  // (Z-up files) is what stands the model up.
  shown->transform().SetPosition({0, 0, 0});
  PlayFirstAnimation(e, *download->package(), *shown);
  // This is also what lets the next load find the model and destroy it.
  if (platform::OrbitCamera* camera = Camera()) camera->target = shown;
}

}  // namespace sculptora
