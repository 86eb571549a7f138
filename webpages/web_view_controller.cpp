#include "webpages/web_view_controller.h"

#include "platform/engine/engine.h"
#include "platform/core/singleton.h"
#include "shell/scene_names.h"

namespace sculptora {

using platform::WeakRef;

WeakRef<WebViewController> WebViewController::Instance;

void WebViewController::OnCreated() { platform::ClaimSingleInstance(this, Instance); }

void WebViewController::Start() {
  engine().application().set_backgroundLoadingPriority(platform::ThreadPriority::kLow);
  engine().screen().set_sleepTimeout(platform::Screen::kNeverSleep);
  LoadMenuScene();
}

void WebViewController::LoadMenuScene() {
  if (LoadingCanvas1) LoadingCanvas1->SetActive(true);
  StartTask(LoadMenuTask());
}

platform::Task WebViewController::LoadMenuTask() {
  co_await platform::WaitForSeconds{1.5f};
  co_await platform::EndOfFrame();
  auto operation = engine().scenes().LoadSceneAsync(std::string(scene_names::kMenu));
  operation->OnCompleted([self = WeakRef<WebViewController>(this)](platform::AsyncOperation&) {
    if (self && self->LoadingCanvas1) self->LoadingCanvas1->SetActive(false);
  });
  while (!operation->isDone()) co_await platform::WaitForSeconds{0.75f};
}

}  // namespace sculptora
