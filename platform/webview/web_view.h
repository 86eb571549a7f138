// WebView: an in-app browser view on a scene object. It loads addresses,
// shows itself with a transition over a reference rectangle of the UI (or
// an explicit frame when no reference rectangle is set), and reports to
// its handlers:
//   onPageFinished  a page has loaded (status code, address);
//   onPageFailed    a page could not be loaded (address, reason):
//                   refused, unreachable, TLS errors, HTTP 4xx/5xx;
//   onMessage       a navigation to one of `messageSchemes` ("app://close?
//                   a=1"): never loaded, reported with its parts;
//   onShouldClose   asked before the view closes through its own controls;
//                   the view closes (destroys its object) when no handler
//                   answers false.
// Only http and https pages load; any other scheme is refused and logged.
// Handlers run from the web views' frame hook, never inside a call made on
// the view. The page itself is drawn by the backend that the engine's
// WebViewSystem chose (a WebKitGTK window, or nothing when headless).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/ui/rect_transform.h"
#include "platform/webview/notifier.h"
#include "platform/webview/web_view_backend.h"

namespace platform {

enum class WebViewTransitionEdge { kNone, kTop, kLeft, kBottom, kRight };

struct WebViewMessage {
  std::string rawMessage;  // the whole address
  std::string scheme;      // lower case, without "://"
  std::string path;        // "close" for "app://close?x=1"
  std::map<std::string, std::string> args;  // query parameters, percent-decoded
  std::string sender;      // the page it came from ("" when the app made it)
};

class WebView : public ComponentBase<WebView>, private WebViewBackendSink {
 public:
  WebView() = default;
  // A template copy takes the scene data, not the page or the handlers.
  WebView(const WebView& other);
  ~WebView() override;

  // Scene data.
  std::vector<std::string> messageSchemes;
  WeakRef<RectTransform> referenceRectTransform;
  WebViewBox frame;  // screen pixels from the top-left; used without a reference rectangle
  std::string startAddress;     // loaded when the view is created
  bool showWhenLoaded = false;  // shows itself when a page has finished loading

  Notifier<WebView&, int, const std::string&> onPageFinished;
  Notifier<WebView&, const std::string&, const std::string&> onPageFailed;
  Notifier<WebView&, const WebViewMessage&> onMessage;
  NotifierOf<bool, WebView&> onShouldClose;

  void Load(const std::string& address);
  void Reload();
  void Stop();
  bool CanGoBack() const;
  void GoBack();
  // The page shown ("" before the first has loaded).
  std::string url() const;

  // Slides in from `edge` and/or fades in over `duration` seconds (real
  // time); with neither it appears at once.
  void Show(bool fade, WebViewTransitionEdge edge, float duration);
  void Hide(bool fade, WebViewTransitionEdge edge, float duration);
  // Shown or being shown.
  bool visible() const { return target_visible_; }
  // Where the view is drawn now, and how opaque (0..1).
  WebViewBox currentBox() const { return placed_box_; }
  float currentAlpha() const { return placed_alpha_; }

  // The view's own close control: asks onShouldClose, then closes unless
  // answered no. Returns whether it closes.
  bool CloseByOwnControls();
  // Runs the message handlers as a navigation of the page would.
  void ReceiveMessage(const WebViewMessage& message);

  // The page for the UI driver (see WebViewBackend).
  std::optional<WebPageInfo> Describe(std::string& error);
  bool FollowLink(const std::string& text, std::string& error);
  bool SubmitForm(const std::map<std::string, std::string>& fields, const std::string& button,
                  std::string& error);

  // Engine side: runs the notifications the backend queued (the web
  // views' frame hook calls it once per frame).
  void DispatchNotifications();

  void OnCreated() override;
  void LateUpdate() override;
  void OnDestroyed() override;

 private:
  struct Pending {
    enum class Kind { kFinished, kFailed, kMessage, kClose };
    explicit Pending(Kind k) : kind(k) {}
    Kind kind;
    int status = 0;
    std::string address;
    std::string reason;
    WebViewMessage message;
  };

  NavigationDecision Navigate(const std::string& address, const std::string& from) override;
  void PageStarted(const std::string& address) override;
  void PageFinished(int status_code, const std::string& address) override;
  void PageFailed(const std::string& address, const std::string& reason) override;
  void CloseRequested() override;

  void StartTransition(bool show, bool fade, WebViewTransitionEdge edge, float duration);
  WebViewBox TargetBox() const;
  void PlaceBackend();

  std::unique_ptr<WebViewBackend> backend_;
  std::vector<Pending> pending_;
  bool registered_ = false;
  bool closing_ = false;

  bool target_visible_ = false;
  bool fade_ = false;
  WebViewTransitionEdge edge_ = WebViewTransitionEdge::kNone;
  float duration_ = 0;
  float elapsed_ = 0;
  WebViewBox placed_box_;
  float placed_alpha_ = 0;
  bool placed_visible_ = false;
};

}  // namespace platform
