// "WebblyDemo": the shop's site in a web view under a bar with the exit
// button, which returns to the menu directly.
#include "platform/webview/web_view.h"
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"
#include "webpages/web_view_ui.h"

namespace sculptora::scenes {

void BuildWebblyDemoScene(platform::Engine& engine) {
  constexpr float kBarHeight = 170;
  platform::GameObject* root = MakeCanvas(engine, "WebblyDemo", 0);
  MakeImage(engine, "Background", root, Box::Fill(), "web_loading");
  platform::GameObject* bar = MakeUi(engine, "Bar", root, {{0, 1}, {1, 1}, {0, -kBarHeight / 2}, {0, kBarHeight}});
  bar->AddComponent<platform::Image>()->sprite = "web_bar";
  MakeText(engine, "Title", bar, Box::Centre({560, 100}), "Sculptora shop", 52);
  platform::Button* exit =
      MakeButton(engine, "Exit", bar, Box::At({0, 0.5f}, {150, 0}, {240, 120}), "Exit");

  // The page fills the screen below the bar.
  platform::GameObject* area =
      MakeUi(engine, "PageArea", root, {{0, 0}, {1, 1}, {0, -kBarHeight / 2}, {0, -kBarHeight}});
  auto* view = MakeObject(engine, "WebView", root)->AddComponent<platform::WebView>();
  view->messageSchemes = {"webbly"};
  view->referenceRectTransform = area->GetComponent<platform::RectTransform>();
  view->startAddress = engine.settings().Get("shop.base_url") + "/";
  view->showWhenLoaded = true;

  MakeObject(engine, "WebViewUI", root)->AddComponent<WebViewUI>()->ExitButton = exit;
}

}  // namespace sculptora::scenes
