/*
 * Runs one in-app web view from creation to destruction and covers its loading with overlays. Page
 * operations build an address and pass through OpenPage, which creates or reuses the view, loads
 * the address and subscribes a handler that shows the view once a page finishes. Messages from the
 * page reach OnMessage first and then, during a sign-in, the handler added by GoClick.
 * ExitSubscription links the two, deciding whether leaving without a token loads the menu.
 * Callbacks hold the controller weakly because the view or a scene load may call them after it is
 * gone.
 */
#include "webpages/web_view_controller.h"

#include "platform/core/singleton.h"
#include "platform/engine/engine.h"
#include "platform/prefs/preference_store.h"
#include "platform/webview/web_address.h"
#include "platform/webview/web_view_system.h"
#include "shell/preference_keys.h"
#include "shell/scene_names.h"
#include "webpages/page_button_highlights.h"

namespace sculptora {

using platform::WeakRef;
using platform::WebView;
using platform::WebViewMessage;
using platform::WebViewTransitionEdge;

namespace {

constexpr float kShowSeconds = 0.4f;
constexpr float kWhiteLoadingSeconds = 1.5f;
constexpr const char* kCloseMessage = "webbly://close";
constexpr const char* kBackMessage = "webbly://back";

const char* TrueFalse(bool v) { return v ? "True" : "False"; }

// Copies the name into a std::string, the form used here to look up message arguments.
std::string Key(std::string_view key) { return std::string(key); }

// What the user reads when a page fails: what happened and what to do,
// with the status code of an answer that was an error.
std::string PageErrorMessage(const std::string& reason) {
  // The digits are sought after the first space that follows "HTTP", so a protocol version is
  // skipped: "HTTP/1.1 503" gives 503, not 1.1. Without a space or digits the code stays empty and
  // the parentheses are left out.
  size_t http = reason.find("HTTP");
  if (http != std::string::npos) {
    size_t digits = reason.find_first_of("0123456789", reason.find(' ', http));
    std::string code = digits == std::string::npos ? "" : reason.substr(digits, 3);
    return "The shop's site answered with an error" + (code.empty() ? "" : " (" + code + ")") +
           ".\nPlease try again later.";
  }
  if (reason.find("certificate") != std::string::npos || reason.find("TLS") != std::string::npos)
    return "The connection to the shop's site is not secure, so the page was not opened.";
  // The "HTTP" search above is case-sensitive, so this lower-case wording gets past it and reaches
  // its own message.
  if (reason.find("http and https") != std::string::npos) return "This address cannot be opened in the app.";
  return "The shop's site cannot be reached.\nCheck the connection and try again.";
}

}  // namespace

WeakRef<WebViewController> WebViewController::Instance;

// --- Start-up and LoadMenuScene ---------------------------------------------

void WebViewController::OnCreated() { platform::ClaimSingleInstance(this, Instance); }

void WebViewController::Start() {
  engine().application().set_backgroundLoadingPriority(platform::ThreadPriority::kLow);
  engine().screen().set_sleepTimeout(platform::Screen::kNeverSleep);
  LoadMenuScene();
}

// The loading canvas goes up at once, while the load itself starts later in LoadMenuTask, whose
// completion callback takes the canvas down again.
void WebViewController::LoadMenuScene() {
  if (LoadingCanvas1) LoadingCanvas1->SetActive(true);
  StartTask(LoadMenuTask());
}

platform::Task WebViewController::LoadMenuTask() {
  co_await platform::WaitForSeconds{1.5f};
  co_await platform::EndOfFrame();
  auto operation = engine().scenes().LoadSceneAsync(std::string(scene_names::kMenu));
  // The callback hides the canvas as soon as the load completes; the loop below only keeps the
  // task alive, checking every 0.75 seconds.
  operation->OnCompleted([self = WeakRef<WebViewController>(this)](platform::AsyncOperation&) {
    if (self && self->LoadingCanvas1) self->LoadingCanvas1->SetActive(false);
  });
  while (!operation->isDone()) co_await platform::WaitForSeconds{0.75f};
}

// --- The web view -----------------------------------------------------------

void WebViewController::CreateWebView() {
  // An existing view keeps its handlers, so the ones below are added once per view. This return
  // also skips the white overlay, which is why OpenPage has its own switch for it.
  if (webView) return;  // reused as it is, even while it is going away
  if (WhiteLoadingCanvas1) WhiteLoadingCanvas1->SetActive(true);
  if (!webViewGo) {
    engine().log().Error("WebViewController: no web view template is set");
    return;
  }
  platform::GameObject* object = engine().Instantiate(*webViewGo, &gameObject());
  webView = object->GetComponentInChildren<WebView>(true);
  if (!webView) {
    engine().log().Error("WebViewController: the web view template carries no web view");
    // The copy is of no use without a web view, so it is removed rather than left under this
    // object.
    engine().Destroy(object);
    return;
  }
  webView->referenceRectTransform = ReferenceRect;
  WeakRef<WebViewController> self(this);
  // Subscribed at creation, ahead of the handler GoClick adds, so close and back are dealt with
  // before the sign-in ends.
  webView->onMessage.Add([self](WebView& view, const WebViewMessage& message) {
    if (self) self->OnMessage(view, message);
  });
  // The returned id is kept so that UnSubscribeAndDestroyWebview can remove this one handler. With
  // the controller gone the answer is true, the same as OnClose gives.
  on_close_handler_ = webView->onShouldClose.Add([self](WebView& view) {
    return self ? self->OnClose(view) : true;
  });
  webView->onPageFailed.Add([self](WebView& view, const std::string& address, const std::string& reason) {
    if (self) self->OnPageFailed(view, address, reason);
  });
}

void WebViewController::DestroyWebView() {
  if (webView) engine().Destroy(&webView->gameObject());
}

// Removing the handler first means that a close question raised from here on no longer reaches
// OnClose, and so no longer resets the page buttons.
void WebViewController::UnSubscribeAndDestroyWebview() {
  if (!webView) return;
  webView->onShouldClose.Remove(on_close_handler_);
  engine().Destroy(&webView->gameObject());
}

void WebViewController::ClearCookies() { engine().webViews().ClearCookies(); }

void WebViewController::ResetPageButtons() {
  if (PageButtonHighlights::Instance) PageButtonHighlights::Instance->SetNormalStateForWebviewButton();
}

// --- Page operations ----------------------------------------------------------

std::string WebViewController::BaseAddress(const char* setting) const {
  // An empty result tells the caller to open nothing. Callers append paths that begin with a
  // slash, so the setting should not end with one.
  std::string base = engine().settings().Get(setting);
  if (base.empty()) engine().log().Error(std::string("WebViewController: the setting ") + setting + " is not set");
  return base;
}

void WebViewController::OpenProfile() {
  if (auto base = BaseAddress("shop.base_url"); !base.empty())
    OpenPage(base + "/my-account/edit-account/?kivo=1", false);
}

void WebViewController::OpenOrders() {
  if (!engine().preferences().HasKey(preference_keys::kToken)) return;
  if (auto base = BaseAddress("shop.base_url"); !base.empty())
    OpenPage(base + "/my-account/orders/?kivo=1", false);
}

void WebViewController::OpenTermine() {
  if (auto base = BaseAddress("shop.base_url"); !base.empty())
    OpenPage(base + "/termine/?kivo=1", false);
}

void WebViewController::OpenPrinter3D() {
  // Reads the development site's setting, unlike the other pages. Passing true raises the white
  // overlay even when the view is reused; a new view gets it from CreateWebView anyway.
  if (auto base = BaseAddress("shop.dev_base_url"); !base.empty())
    OpenPage(base + "/my-account/view-order/4532/?kivo=1", true);
}

void WebViewController::OpenStore() {
  if (auto base = BaseAddress("shop.base_url"); !base.empty())
    OpenPage(base + "/product-category/giftcards/?kivo=1", false);
}

void WebViewController::ContactUs() {
  if (!engine().preferences().HasKey(preference_keys::kToken)) return;
  if (auto base = BaseAddress("shop.base_url"); !base.empty())
    OpenPage(base + "/kontakt?kivo=1", false);
}

void WebViewController::UpdateModel(std::string scan_id) {
  if (!engine().preferences().HasKey(preference_keys::kToken)) return;
  // One path segment, whatever the server's identifier holds; "." and ".."
  // would still move up the path once a browser reads them.
  if (scan_id == "." || scan_id == "..") {
    engine().log().Error("UpdateModel: \"" + scan_id + "\" is not a scan identifier");
    return;
  }
  // Nothing is put between the two parts, so shopUrl must already end where the identifier begins.
  // Encoding keeps a slash inside the identifier from starting a new segment: "a/b" becomes
  // "a%2Fb".
  std::string address = shopUrl + platform::PercentEncodePathSegment(scan_id);
  engine().log().Error(address);
  OpenPage(address, false);
}

void WebViewController::OpenPage(const std::string& address, bool white_first) {
  if (white_first && WhiteLoadingCanvas1) WhiteLoadingCanvas1->SetActive(true);
  CreateWebView();
  // CreateWebView leaves webView empty when the template is missing or carries no web view; it has
  // already logged the reason.
  if (!webView) return;
  webView->Load(address);
  AddShowOnFinish();
}

void WebViewController::AddShowOnFinish() {
  WeakRef<WebViewController> self(this);
  // The handler stays on the view after the first page. RetryPage relies on this: it only loads
  // the address again, and this handler brings the hidden view back.
  webView->onPageFinished.Add([self](WebView& view, int, const std::string&) {
    if (!self) return;
    view.Show(false, WebViewTransitionEdge::kNone, kShowSeconds);
    self->StartTask(self->WhiteLoadingDelay());
  });
}

platform::Task WebViewController::WhiteLoadingDelay() {
  // The wait is longer than the 0.4 seconds passed to Show, so the overlay goes about 1.1 seconds
  // after that time has run out.
  co_await platform::WaitForSeconds{kWhiteLoadingSeconds};
  if (WhiteLoadingCanvas1) WhiteLoadingCanvas1->SetActive(false);
}

// --- The web sign-in ----------------------------------------------------------

void WebViewController::GoClick(std::function<void()> OnLogin, bool SubscribeOnExit) {
  CreateWebView();
  engine().log().Error(std::string("Go click ") + TrueFalse(SubscribeOnExit));
  ExitSubscription = SubscribeOnExit;
  if (!webView) return;
  webView->Load(StartLink);
  WeakRef<WebViewController> self(this);
  webView->onPageFinished.Add([self](WebView& view, int, const std::string&) {
    if (!self) return;
    // The whole screen; a reference rectangle, when set, takes precedence.
    const auto& screen = self->engine().screen();
    // Read at each finished page, so the frame follows the screen size of that moment.
    view.frame = {0, 0, static_cast<float>(screen.width()), static_cast<float>(screen.height())};
    view.Show(false, WebViewTransitionEdge::kNone, kShowSeconds);
    self->StartTask(self->WhiteLoadingDelay());
  });
  // Subscribed after OnMessage, so it runs after it; it ends the sign-in
  // at the next message of any kind.
  auto handled = std::make_shared<bool>(false);
  // The flag is shared because a by-value bool would be constant inside this lambda and separate
  // in each copy of it. It keeps a second message, arriving before the view is really gone, from
  // running OnLogin again.
  webView->onMessage.Add([self, handled, OnLogin](WebView&, const WebViewMessage& message) {
    if (!self || *handled) return;
    *handled = true;
    const auto& args = message.args;
    auto login = args.find(Key(preference_keys::kLogin));
    auto password = args.find(Key(preference_keys::kPassword));
    auto token = args.find(Key(preference_keys::kToken));
    // All three values must be present; a message with only some of them stores nothing but still
    // ends the sign-in.
    if (login != args.end() && password != args.end() && token != args.end()) {
      if (self->ShopSiteSent(message)) {
        auto& prefs = self->engine().preferences();
        prefs.SetString(preference_keys::kLogin, login->second);
        prefs.SetString(preference_keys::kPassword, password->second);
        prefs.SetString(preference_keys::kToken, token->second);
      } else {
        self->engine().log().Warning(
            "Web sign-in: credentials came from a page outside the shop's site; nothing was stored");
      }
    }
    // The credentials are stored before this call, so OnLogin can read them. It also runs when
    // nothing was stored, for instance after a "back" message, so it must check the preferences to
    // learn whether there is a token.
    if (OnLogin) {
      OnLogin();
    } else {
      self->LoadMenuScene();
    }
    self->DestroyWebView();
  });
}

bool WebViewController::ShopSiteSent(const WebViewMessage& message) const {
  // Same origin means equal scheme, host and port; the path does not count, so another page of the
  // StartLink site passes while one on a different host does not.
  return platform::SameOrigin(message.sender, StartLink);
}

// --- Messages and the close question -------------------------------------------

void WebViewController::OnMessage(WebView& view, const WebViewMessage& message) {
  // Read before the sign-in handler runs, so a token carried by this very message is not counted
  // yet.
  const bool has_token = engine().preferences().HasKey(preference_keys::kToken);
  engine().log().Info(std::string("ExitSubscription = ") + TrueFalse(ExitSubscription));
  engine().log().Info(std::string("TOKEN = ") + TrueFalse(has_token));
  const std::string& raw = message.rawMessage;
  const bool close = raw.find(kCloseMessage) != std::string::npos;
  const bool back = raw.find(kBackMessage) != std::string::npos;
  if (close) {
    DestroyWebView();
    ResetPageButtons();
  }
  if (back) {
    // With history left the view stays and steps back one page; on the first page "back" acts like
    // "close".
    if (view.CanGoBack()) {
      view.GoBack();
    } else {
      DestroyWebView();
      ResetPageButtons();
    }
  }
  if ((close || back) && ExitSubscription && !has_token) {
    // Cleared before loading so that one GoClick leads to at most one menu load from here. When a
    // token exists, the branch is skipped and the flag stays set.
    ExitSubscription = false;
    LoadMenuScene();
  }
}

bool WebViewController::OnClose(WebView&) {
  ResetPageButtons();
  return true;
}

// --- A page that fails to load ----------------------------------------------------

void WebViewController::OnPageFailed(WebView& view, const std::string& address,
                                     const std::string& reason) {
  // Never a white screen: the overlay goes, the view steps aside for the
  // message, and the user closes or tries again.
  if (WhiteLoadingCanvas1) WhiteLoadingCanvas1->SetActive(false);
  // Hidden, not destroyed: RetryPage loads into this same view and ClosePageError sends its
  // message through it.
  view.Hide(false, WebViewTransitionEdge::kNone, 0);
  failed_address_ = address;
  if (PageErrorText) PageErrorText->text = PageErrorMessage(reason);
  if (PageErrorPanel) PageErrorPanel->SetActive(true);
}

void WebViewController::ClosePageError() {
  if (PageErrorPanel) PageErrorPanel->SetActive(false);
  if (!webView) return;
  // What the page's own "close" link does.
  WebViewMessage close;
  // Sent through the view so that its message subscribers react as well: OnMessage destroys the
  // view, and a pending sign-in ends without storing anything, since no arguments are set.
  close.rawMessage = kCloseMessage;
  close.scheme = "webbly";
  close.path = "close";
  webView->ReceiveMessage(close);
}

void WebViewController::RetryPage() {
  if (PageErrorPanel) PageErrorPanel->SetActive(false);
  if (!webView || failed_address_.empty()) return;
  // Raised here because this path does not go through CreateWebView or OpenPage. The view itself
  // stays hidden until a page finishes; another failure brings the panel back through
  // OnPageFailed.
  if (WhiteLoadingCanvas1) WhiteLoadingCanvas1->SetActive(true);
  webView->Load(failed_address_);
}

// --- Sign-in presets -------------------------------------------------------------

void WebViewController::ApplyPreset(const char* preset) {
  const auto& settings = engine().settings();
  // The preset name becomes part of the setting key: "guest" reads "presets.guest.login" and its
  // password and token neighbours.
  const std::string prefix = std::string("presets.") + preset + ".";
  std::string login = settings.Get(prefix + "login"), password = settings.Get(prefix + "password"),
              token = settings.Get(prefix + "token");
  // All or nothing: a preset with one empty value leaves the stored credentials untouched, so
  // values of two accounts are never mixed here.
  if (login.empty() || password.empty() || token.empty()) {
    engine().log().Warning(std::string("The sign-in preset \"") + preset + "\" is not configured");
    return;
  }
  auto& prefs = engine().preferences();
  prefs.SetString(preference_keys::kLogin, login);
  prefs.SetString(preference_keys::kPassword, password);
  prefs.SetString(preference_keys::kToken, token);
}

void WebViewController::SetLoginPassword() { ApplyPreset("guest"); }
void WebViewController::SetLoginPassword2() { ApplyPreset("developer1"); }
void WebViewController::SetLoginPassword3() { ApplyPreset("developer2"); }

}  // namespace sculptora
