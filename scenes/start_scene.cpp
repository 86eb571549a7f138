// "StartScene": the scene loader and the web-view controller, the two
// objects that live for the whole run, plus the start screen the user sees
// after a sign-out.
#include "diagnostics/runtime_log_window.h"
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"
#include "shell/loading_canvas.h"
#include "webpages/web_view_controller.h"

namespace sculptora::scenes {

using platform::Engine;
using platform::GameObject;

namespace {

// Over every other screen of the app.
constexpr int kLoaderCanvasOrder = 100;
constexpr int kStartupCanvasOrder = 90;

LoadingCanvas* BuildLoadingCanvas(Engine& engine) {
  GameObject* root = MakeCanvas(engine, "LoadingCanvas", kLoaderCanvasOrder);
  auto* loader = root->AddComponent<LoadingCanvas>();

  platform::Image* scene_overlay =
      MakeImage(engine, "LoadingImage", root, Box::Fill(), "loading_overlay", false);
  MakeText(engine, "Text", &scene_overlay->gameObject(), Box::Centre({800, 120}), "Loading…");

  platform::Image* download =
      MakeImage(engine, "LoadingImageResources", root, Box::Fill(), "download_overlay", false);
  platform::Image* progress = MakeImage(engine, "ProgressIndicator", &download->gameObject(),
                                        Box::Centre({320, 320}), "progress_ring");
  progress->set_fillAmount(0);
  platform::Text* received = MakeText(engine, "ProgressText", &download->gameObject(),
                                      Box::Centre({600, 100}, {0, -240}), "", 44);

  platform::Image* popup =
      MakeImage(engine, "ErrorPopup", root, Box::Centre({900, 560}), "error_popup", false);
  MakeText(engine, "Message", &popup->gameObject(), Box::Centre({820, 240}, {0, 100}),
           "The download failed. Check the connection and try again.", 44);
  platform::Button* close =
      MakeButton(engine, "Close", &popup->gameObject(), Box::Centre({360, 140}, {-210, -170}), "Close");
  close->onClick.AddSceneListener(loader, &LoadingCanvas::ErrorPopupStatus, false);
  platform::Button* retry =
      MakeButton(engine, "Retry", &popup->gameObject(), Box::Centre({360, 140}, {210, -170}), "Retry");
  retry->onClick.AddSceneListener(loader, &LoadingCanvas::ErrorPopupStatus, false);
  retry->onClick.AddSceneListener(loader, &LoadingCanvas::LoadLastAssetItem);

  loader->LoadingImage = &scene_overlay->gameObject();
  loader->LoadingImageResources = &download->gameObject();
  loader->ProgressIndicator = progress;
  loader->ProgressText = received;
  loader->_errorPopup = &popup->gameObject();
  WireContentSeams(*loader);
  return loader;
}

WebViewController* BuildWebViewController(Engine& engine) {
  GameObject* root = MakeCanvas(engine, "WebViewController", kStartupCanvasOrder);
  auto* controller = root->AddComponent<WebViewController>();
  platform::Image* screen =
      MakeImage(engine, "LoadingCanvas1", root, Box::Fill(), "startup_screen", false);
  MakeText(engine, "Title", &screen->gameObject(), Box::Centre({900, 200}, {0, 200}), "Sculptora", 96);
  MakeText(engine, "Text", &screen->gameObject(), Box::Centre({800, 120}, {0, -100}), "Loading…");
  controller->LoadingCanvas1 = &screen->gameObject();
  return controller;
}

// The console is made once and then kept for the whole run.
void BuildLogConsole(Engine& engine) {
  if (engine.scenes().FindFirst<RuntimeLogWindow>(true)) return;
  auto* console = MakeObject(engine, "RuntimeLogWindow")->AddComponent<RuntimeLogWindow>();
  float w = static_cast<float>(engine.screen().width());
  float h = static_cast<float>(engine.screen().height());
  console->windowRect = {0.05f * w, 0.15f * h, 0.9f * w, 0.6f * h};
}

}  // namespace

void BuildStartScene(Engine& engine) {
  BuildLoadingCanvas(engine);
  BuildWebViewController(engine);
  BuildLogConsole(engine);

  GameObject* start = MakeCanvas(engine, "StartScreen", 0);
  MakeImage(engine, "Background", start, Box::Fill(), "start_background");
  MakeText(engine, "Title", start, Box::Centre({900, 200}, {0, 300}), "Sculptora", 96);
  // After a plain sign-out the user stays here until he goes on.
  platform::Button* go_on =
      MakeButton(engine, "Continue", start, Box::Centre({600, 160}, {0, -300}), "Continue");
  go_on->onClick.AddSceneListener([] {
    if (WebViewController::Instance) WebViewController::Instance->LoadMenuScene();
  });
}

}  // namespace sculptora::scenes
