// "StartScene": the scene loader and the web-view controller, the two
// objects that live for the whole run, plus the start screen the user sees
// after a sign-out.
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"
#include "shell/loading_canvas.h"
#include "webpages/web_view_controller.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;

namespace {

LoadingCanvas* BuildLoadingCanvas(Engine& engine) {
  GameObject* root = MakeObject(engine, "LoadingCanvas");
  auto* loader = root->AddComponent<LoadingCanvas>();

  platform::Image* scene_overlay = MakeImage(engine, "LoadingImage", root, "loading_overlay", false);
  MakeText(engine, "Text", &scene_overlay->gameObject(), "Loading…");

  platform::Image* download = MakeImage(engine, "LoadingImageResources", root, "download_overlay", false);
  platform::Image* progress = MakeImage(engine, "ProgressIndicator", &download->gameObject(), "progress_ring");
  progress->set_fillAmount(0);

  platform::Image* popup = MakeImage(engine, "ErrorPopup", root, "error_popup", false);
  MakeText(engine, "Message", &popup->gameObject(), "The download failed. Check the connection and try again.");
  platform::Button* close = MakeButton(engine, "Close", &popup->gameObject(), "Close");
  close->onClick.AddSceneListener(loader, &LoadingCanvas::ErrorPopupStatus, false);
  platform::Button* retry = MakeButton(engine, "Retry", &popup->gameObject(), "Retry");
  retry->onClick.AddSceneListener(loader, &LoadingCanvas::ErrorPopupStatus, false);
  retry->onClick.AddSceneListener(loader, &LoadingCanvas::LoadLastAssetItem);

  loader->LoadingImage = &scene_overlay->gameObject();
  loader->LoadingImageResources = &download->gameObject();
  loader->ProgressIndicator = progress;
  loader->_errorPopup = &popup->gameObject();
  return loader;
}

WebViewController* BuildWebViewController(Engine& engine) {
  GameObject* root = MakeObject(engine, "WebViewController");
  auto* controller = root->AddComponent<WebViewController>();
  platform::Image* screen = MakeImage(engine, "LoadingCanvas1", root, "startup_screen", false);
  MakeText(engine, "Title", &screen->gameObject(), "Sculptora");
  MakeText(engine, "Text", &screen->gameObject(), "Loading…");
  controller->LoadingCanvas1 = &screen->gameObject();
  return controller;
}

}  // namespace

void BuildStartScene(Engine& engine) {
  BuildLoadingCanvas(engine);
  BuildWebViewController(engine);

  GameObject* start = MakeObject(engine, "StartScreen");
  start->AddComponent<platform::Image>()->sprite = "start_background";
  MakeText(engine, "Title", start, "Sculptora");
  // After a plain sign-out the user stays here until he goes on.
  platform::Button* go_on = MakeButton(engine, "Continue", start, "Continue");
  go_on->onClick.AddSceneListener([] {
    if (WebViewController::Instance) WebViewController::Instance->LoadMenuScene();
  });
}

}  // namespace sculptora::scenes
