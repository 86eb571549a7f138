// The desktop web view on WebKitGTK (the 4.1 API, GTK 3, X11).
//
// What it implements of WebViewBackend:
// - a real browser view in an undecorated GTK window of its own, transient
//   for the app's SDL window and moved every frame over the view's box of
//   the app's screen (so it follows the app's window); hidden until shown;
// - every main-frame and sub-frame navigation goes through the sink in the
//   navigation-policy decision: the app's messages and refused schemes are
//   never loaded; a page answered with HTTP 4xx/5xx, a refused connection
//   and a TLS error are reported as failures;
// - cookies in one ephemeral web context shared by the desktop views
//   (memory only, never a file), cleared by WebKitBrowser::ClearCookies;
// - the driver's page access through the DOM, by script;
// - its own close control: Escape in the view's window, or the window's
//   close, asks the sink.
// The GLib main context is iterated from the engine's frame (Poll), never
// blocking; only the driver's page access waits, for at most a few seconds.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/webview/web_view_backend.h"
#include "platform/webview/web_view_system.h"

namespace platform {

class Logger;

class WebKitBrowser {
 public:
  // Null, with `error`, when GTK cannot open the display.
  static std::unique_ptr<WebKitBrowser> Start(const WebViewHostWindow& host, Logger& log,
                                              std::string& error);
  ~WebKitBrowser();
  WebKitBrowser(const WebKitBrowser&) = delete;
  WebKitBrowser& operator=(const WebKitBrowser&) = delete;

  std::unique_ptr<WebViewBackend> CreateView(WebViewBackendSink& sink);
  void ClearCookies();
  // Runs what the GLib main context has ready; with `wait_ms` > 0 it waits
  // that long for something to arrive when nothing is ready.
  void Poll(int wait_ms = 0);
  // Iterates the main context until `done` or `seconds` have passed.
  bool WaitFor(const std::function<bool()>& done, double seconds);

  const WebViewHostWindow& host() const { return host_; }
  Logger& log() { return log_; }
  void* context() { return context_; }  // WebKitWebContext

 private:
  WebKitBrowser(const WebViewHostWindow& host, Logger& log) : host_(host), log_(log) {}

  WebViewHostWindow host_;
  Logger& log_;
  void* context_ = nullptr;  // WebKitWebContext, ephemeral
};

}  // namespace platform
