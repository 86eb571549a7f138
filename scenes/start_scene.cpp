// "StartScene": the scene loader and the web-view controller, the two
// objects that live for the whole run, plus the start screen the user sees
// after a sign-out.
#include "diagnostics/runtime_log_window.h"
#include "platform/core/template.h"
#include "platform/webview/web_view.h"
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"
#include "shell/loading_canvas.h"
#include "webpages/web_view_controller.h"
#include "webpages/web_view_indicator_loading.h"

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
  WireShopClientSeam(*loader);
  return loader;
}

// The object that carries the in-app web view; the controller makes one
// under itself when a page opens.
std::shared_ptr<platform::Template> WebViewTemplate(Engine& engine) {
  return platform::Template::Build(engine, "WebView", [](GameObject& root) {
    root.AddComponent<platform::WebView>()->messageSchemes = {"webbly"};
  });
}

// White while a page loads, with the spinning indicator.
GameObject* BuildWhiteLoading(Engine& engine, GameObject* root) {
  platform::Image* white = MakeImage(engine, "WhiteLoadingCanvas1", root, Box::Fill(), "web_loading", false);
  platform::Image* spinner =
      MakeImage(engine, "Indicator", &white->gameObject(), Box::Centre({180, 180}), "web_spinner");
  spinner->raycastTarget = false;
  auto* indicator = white->gameObject().AddComponent<WebViewIndicatorLoading>();
  indicator->rectComponent = spinner->gameObject().GetComponent<platform::RectTransform>();
  platform::Text* text = MakeText(engine, "Text", &white->gameObject(), Box::Centre({800, 100}, {0, -170}),
                                  "Loading…", 44);
  text->color = platform::Color{0.35f, 0.37f, 0.42f, 1};
  return &white->gameObject();
}

// Shown instead of the page when it cannot be loaded.
GameObject* BuildPageError(Engine& engine, GameObject* root, WebViewController* controller,
                           platform::Text*& message) {
  platform::Image* dim = MakeImage(engine, "PageError", root, Box::Fill(), "loading_overlay", false);
  platform::Image* panel =
      MakeImage(engine, "Panel", &dim->gameObject(), Box::Centre({920, 620}), "error_popup");
  MakeText(engine, "Title", &panel->gameObject(), Box::Centre({840, 90}, {0, 215}), "Page not opened", 56);
  message = MakeText(engine, "Message", &panel->gameObject(), Box::Centre({820, 260}, {0, 40}),
                     "This page could not be opened.", 40);
  platform::Button* close = MakeButton(engine, "Close", &panel->gameObject(),
                                       Box::Centre({380, 140}, {-210, -205}), "Close");
  close->onClick.AddSceneListener(controller, &WebViewController::ClosePageError);
  platform::Button* retry = MakeButton(engine, "Retry", &panel->gameObject(),
                                       Box::Centre({380, 140}, {210, -205}), "Retry");
  retry->onClick.AddSceneListener(controller, &WebViewController::RetryPage);
  return &dim->gameObject();
}

WebViewController* BuildWebViewController(Engine& engine) {
  GameObject* root = MakeCanvas(engine, "WebViewController", kStartupCanvasOrder);
  auto* controller = root->AddComponent<WebViewController>();
  platform::Image* screen =
      MakeImage(engine, "LoadingCanvas1", root, Box::Fill(), "startup_screen", false);
  MakeText(engine, "Title", &screen->gameObject(), Box::Centre({900, 200}, {0, 200}), "Sculptora", 96);
  MakeText(engine, "Text", &screen->gameObject(), Box::Centre({800, 120}, {0, -100}), "Loading…");
  controller->LoadingCanvas1 = &screen->gameObject();

  // The shop's pages cover the whole screen; they bring their own header.
  GameObject* area = MakeUi(engine, "WebViewArea", root, Box::Fill());
  controller->ReferenceRect = area->GetComponent<platform::RectTransform>();
  controller->WhiteLoadingCanvas1 = BuildWhiteLoading(engine, root);
  platform::Text* message = nullptr;
  controller->PageErrorPanel = BuildPageError(engine, root, controller, message);
  controller->PageErrorText = message;
  controller->webViewGo = WebViewTemplate(engine);
  controller->StartLink = engine.settings().Get("shop.sign_in_url");
  controller->shopUrl = engine.settings().Get("shop.product_page_prefix");
  return controller;
}

// The console is made once and then kept for the whole run. It always
// collects; its toggle is drawn only where the deployment asks for it, since
// a customer has no use for a developer's console over his screens.
void BuildLogConsole(Engine& engine) {
  if (engine.scenes().FindFirst<RuntimeLogWindow>(true)) return;
  auto* console = MakeObject(engine, "RuntimeLogWindow")->AddComponent<RuntimeLogWindow>();
  float w = static_cast<float>(engine.screen().width());
  float h = static_cast<float>(engine.screen().height());
  console->windowRect = {0.05f * w, 0.15f * h, 0.9f * w, 0.6f * h};
  console->EnableLogWindow(engine.settings().Get("log.console") == "true");
}

}  // namespace

void BuildStartScene(Engine& engine) {
  LoadingCanvas* loader = BuildLoadingCanvas(engine);
  BuildWebViewController(engine);
  BuildLogConsole(engine);
  // The web sign-in that ends a sign-out with the sign-in page.
  loader->signOutCleanUp.open_web_sign_in = [] {
    if (WebViewController::Instance) WebViewController::Instance->GoClick(nullptr, true);
  };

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
