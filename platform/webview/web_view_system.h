// WebViewSystem: the engine's service behind every WebView. It chooses the
// browser engine once, at the first view: the desktop view (WebKitGTK) when
// the app has a window and WebKitGTK starts, else the headless one; the
// setting "webview.kind" ("auto", "desktop", "headless") can force either.
// It keeps what the views share, above all their cookies (in memory only,
// cleared by ClearCookies), and once per frame (Poll, which the engine
// calls before the components' updates) moves the browser engine on and
// runs the views' notifications.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/webview/web_view_backend.h"

namespace platform {

class EngineCore;
class HeadlessBrowser;
class WebKitBrowser;
class WebView;

// The app's window as the desktop views need it.
struct WebViewHostWindow {
  unsigned long x11_window = 0;
  // Where the window's client area is on the X screen, in points, and
  // points per screen pixel.
  struct Placement {
    int x = 0, y = 0;
    float points_per_pixel = 1;
  };
  std::function<Placement()> placement;
};

class WebViewSystem {
 public:
  enum class Kind { kHeadless, kDesktop };

  explicit WebViewSystem(EngineCore& core);
  ~WebViewSystem();
  WebViewSystem(const WebViewSystem&) = delete;
  WebViewSystem& operator=(const WebViewSystem&) = delete;

  // Called by the app once its window is open, before the first view.
  void SetHostWindow(WebViewHostWindow host);
  const WebViewHostWindow& hostWindow() const { return host_; }
  // The browser engine in use; chosen at the first call.
  Kind kind();
  // Why the desktop view is not in use ("" when it is).
  const std::string& desktopUnavailableReason() const { return desktop_unavailable_; }

  std::unique_ptr<WebViewBackend> CreateBackend(WebViewBackendSink& sink);
  void ClearCookies();

  // The views alive, oldest first (the driver talks to the newest).
  void Register(WebView* view);
  void Unregister(WebView* view);
  WebView* newest() const;
  size_t liveViews() const;

  // One frame's work; `wait_ms` > 0 waits that long for the network when
  // nothing is ready (loops that wait on pages: tests, benchmarks).
  void Poll(int wait_ms = 0);

 private:
  void Choose();

  EngineCore& core_;
  WebViewHostWindow host_;
  bool chosen_ = false;
  Kind kind_ = Kind::kHeadless;
  std::string desktop_unavailable_;
  std::unique_ptr<HeadlessBrowser> headless_;
  std::unique_ptr<WebKitBrowser> desktop_;
  std::vector<WeakRef<WebView>> views_;
};

}  // namespace platform
