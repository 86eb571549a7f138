// WebViewController: the persistent owner of the app's one in-app web view.
// It opens the shop's account pages over the app, runs the web sign-in
// (the sign-in page reports the account's credentials back through a
// "webbly://" message) and answers the pages' "close" and "back" messages.
//
// Sections of web_view_controller.cpp: start-up and LoadMenuScene; the web
// view's creation and destruction; the page operations; the web sign-in;
// messages and the close question; a page that fails to load; the
// sign-in presets.
//
// The web view is destroyed at the end of the frame in which it is asked
// to go: until then it still counts as present, so every handler of the
// same message still runs, and a CreateWebView or GoClick made by one of
// them reuses the view that is going away (whatever it loads goes with it).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/template.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "platform/webview/web_view.h"

namespace sculptora {

class WebViewController : public platform::ComponentBase<WebViewController> {
 public:
  static platform::WeakRef<WebViewController> Instance;

  platform::WeakRef<platform::WebView> webView;  // the current web view, if any

  // Set in the scene.
  std::shared_ptr<platform::Template> webViewGo;  // carries a WebView
  std::string StartLink;  // the shop site's sign-in page
  std::string shopUrl;    // a scan's product page is this followed by its scan id
  platform::WeakRef<platform::GameObject> WhiteLoadingCanvas1;  // shown while a page loads
  platform::WeakRef<platform::RectTransform> ReferenceRect;     // where the web view lies
  platform::WeakRef<platform::GameObject> LoadingCanvas1;       // the start-up loading screen
  // Shown over the view when a page cannot be loaded, with Close and Retry.
  platform::WeakRef<platform::GameObject> PageErrorPanel;
  platform::WeakRef<platform::Text> PageErrorText;

  // "Load the menu when the page is left": set by GoClick.
  bool ExitSubscription = false;

  void LoadMenuScene();
  void CreateWebView();
  void DestroyWebView();
  void UnSubscribeAndDestroyWebview();

  void OpenProfile();
  void OpenOrders();    // needs a stored token
  void OpenTermine();
  void OpenPrinter3D();
  void OpenStore();
  void ContactUs();     // needs a stored token
  void UpdateModel(std::string scan_id);  // needs a stored token

  // The web sign-in: opens StartLink; the page's next message stores the
  // credentials (from the shop's own site only), then runs OnLogin or
  // LoadMenuScene, then destroys the web view.
  void GoClick(std::function<void()> OnLogin, bool SubscribeOnExit);
  void OnMessage(platform::WebView& view, const platform::WebViewMessage& message);
  bool OnClose(platform::WebView& view);

  // The web pages' cookies, with or without a web view (sign-out, reset).
  void ClearCookies();

  // The failed-page panel's buttons.
  void ClosePageError();
  void RetryPage();

  // Sign-in presets: a configured login, password and token stored as if
  // the sign-in page had sent them.
  void SetLoginPassword();
  void SetLoginPassword2();
  void SetLoginPassword3();

  void OnCreated() override;
  void Start() override;

 private:
  platform::Task LoadMenuTask();
  platform::Task WhiteLoadingDelay();
  // Shows the white overlay first when asked, then loads `address` in the
  // (new or reused) web view and adds one more page-finished handler.
  void OpenPage(const std::string& address, bool white_first);
  void AddShowOnFinish();
  void OnPageFailed(platform::WebView& view, const std::string& address, const std::string& reason);
  bool ShopSiteSent(const platform::WebViewMessage& message) const;
  std::string BaseAddress(const char* setting) const;
  void ApplyPreset(const char* preset);
  void ResetPageButtons();

  int on_close_handler_ = 0;
  std::string failed_address_;
};

}  // namespace sculptora
