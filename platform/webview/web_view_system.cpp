/*
 * Picks one of two browser engines the first time it is needed, then sends view creation, cookie
 * clearing and the per-frame work to that one. The choice is put off so that the app can hand over
 * its window first, and it is final once chosen_ is set. Views are held by weak references in the
 * order they registered, so the list never keeps a view alive.
 */
#include "platform/webview/web_view_system.h"

#include <algorithm>

#include "platform/core/engine_core.h"
#include "platform/webview/headless_web_view.h"
#include "platform/webview/html_page.h"
#include "platform/webview/web_view.h"
#include "platform/webview/webkit_web_view.h"

namespace platform {

WebViewSystem::WebViewSystem(EngineCore& core) : core_(core) {}

WebViewSystem::~WebViewSystem() {
  // Views hold backends of these browsers; they are gone by now (the
  // engine unloads its scenes first).
  headless_.reset();
  desktop_.reset();
}

void WebViewSystem::SetHostWindow(WebViewHostWindow host) {
  if (chosen_) {
    core_.log().Warning("Web views: the window came after the first web view; it stays " +
                          std::string(kind_ == Kind::kDesktop ? "desktop" : "headless"));
    return;
  }
  host_ = std::move(host);
}

WebViewSystem::Kind WebViewSystem::kind() {
  Choose();
  return kind_;
}

void WebViewSystem::Choose() {
  if (chosen_) return;
  // Set before the work, so a desktop start that failed is not tried again by the next caller.
  chosen_ = true;
  const std::string wanted = core_.settings().Get("webview.kind", "auto");
  if (wanted != "auto" && wanted != "desktop" && wanted != "headless")
    core_.log().Error("Web views: \"webview.kind\" is \"" + wanted +
                        "\"; it takes auto, desktop or headless (auto is used)");
  // An unknown setting acts like "auto" here: the desktop is tried only with a window. "desktop"
  // tries it even when x11_window is 0.
  bool try_desktop = wanted == "desktop" || (wanted != "headless" && host_.x11_window != 0);
  if (wanted == "headless") {
    desktop_unavailable_ = "the setting webview.kind asks for the headless view";
  } else if (!host_.x11_window && wanted != "desktop") {
    desktop_unavailable_ = "the app has no window";
  }
  if (try_desktop) {
    std::string error;
    desktop_ = WebKitBrowser::Start(host_, core_.log(), error);
    if (!desktop_) {
      desktop_unavailable_ = "WebKitGTK cannot start: " + error;
      core_.log().Warning("Web views: " + desktop_unavailable_ + "; pages load headless");
    }
  }
  if (desktop_) {
    kind_ = Kind::kDesktop;
    desktop_unavailable_.clear();
    core_.log().Info("Web views: WebKitGTK");
  } else {
    kind_ = Kind::kHeadless;
    headless_ = std::make_unique<HeadlessBrowser>(
        WebLimits::FromSettings(core_.settings()),
        WebLimits::ForUse(core_.settings(), "webview", 30, static_cast<int>(kMaxHtmlBytes >> 10)),
        core_.log(), core_.streamingAssets(), core_.data(), core_.time());
    core_.log().Info("Web views: headless (" + desktop_unavailable_ + ")");
  }
}

std::unique_ptr<WebViewBackend> WebViewSystem::CreateBackend(WebViewBackendSink& sink) {
  Choose();
  if (desktop_) return desktop_->CreateView(sink);
  return headless_->CreateView(sink);
}

void WebViewSystem::ClearCookies() {
  // Before the first view there are no cookies, and nothing to choose yet.
  if (desktop_) desktop_->ClearCookies();
  if (headless_) headless_->ClearCookies();
}

void WebViewSystem::Register(WebView* view) { views_.emplace_back(view); }

void WebViewSystem::Unregister(WebView* view) {
  // Also drops entries whose view is already gone.
  std::erase_if(views_, [view](const WeakRef<WebView>& v) { return !v || v.get() == view; });
}

WebView* WebViewSystem::newest() const {
  // Walks from the back, as Register appends. A view whose destruction is pending is passed over
  // here, though liveViews still counts it.
  for (auto it = views_.rbegin(); it != views_.rend(); ++it)
    if (*it && !(*it)->destroyPending()) return it->get();
  return nullptr;
}

size_t WebViewSystem::liveViews() const {
  return static_cast<size_t>(std::count_if(views_.begin(), views_.end(),
                                           [](const WeakRef<WebView>& v) { return static_cast<bool>(v); }));
}

void WebViewSystem::Poll(int wait_ms) {
  // The browser runs before the notifications, so what it reports in this turn can reach the
  // handlers in the same frame.
  if (headless_) headless_->Poll(wait_ms);
  if (desktop_) desktop_->Poll(wait_ms);
  // Handlers may make or destroy views: walk a copy.
  std::vector<WeakRef<WebView>> views = views_;
  // The copies are weak too: a view destroyed by an earlier handler is skipped, and one made by a
  // handler waits for the next Poll.
  for (const auto& v : views)
    if (v) v->DispatchNotifications();
}

}  // namespace platform
