// The headless web view: pages loaded over our own web client and read
// with the gumbo HTML parser, for tests, CI and runs without a window.
//
// What it implements of WebViewBackend:
// - GET and form submissions (GET, or POST form-encoded, with the field
//   values and the submit button's name and value), as a browser sends them;
// - redirects followed one by one, each asked of the sink, so a redirect to
//   the app's message scheme becomes a message; <meta http-equiv=refresh>
//   followed after its delay on the engine's clock;
// - a history with back, reload and stop;
// - a cookie store of its own (HeadlessBrowser's web client), shared by the
//   headless views and kept in memory only;
// - the page's address, title, visible text, links and forms for the UI
//   driver. Nothing is drawn and no script runs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/web_client.h"
#include "platform/webview/html_page.h"
#include "platform/webview/web_view_backend.h"

namespace platform {

class FrameClock;
class HeadlessWebView;

class HeadlessBrowser {
 public:
  // `page_limits`: the size and total time of each page's request.
  HeadlessBrowser(const WebLimits& limits, const RequestLimits& page_limits, Logger& log,
                  const StreamingAssets& streaming, DataFolder& data, FrameClock& clock);
  ~HeadlessBrowser();
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  std::unique_ptr<WebViewBackend> CreateView(WebViewBackendSink& sink);
  void ClearCookies() { client_.ClearCookieCache(); }
  // Moves the transfers and the views' timers on. On the virtual clock it
  // waits (up to kVirtualClockWaitSeconds) until no page is loading, so a
  // page loads within one frame on any machine: runs on that clock are
  // tests and driven runs, which must see the same frames every time.
  void Poll(int wait_ms);
  static constexpr double kVirtualClockWaitSeconds = 10;
  WebClient& client() { return client_; }
  FrameClock& clock() { return clock_; }

 private:
  friend class HeadlessWebView;
  WebClient client_;
  RequestLimits page_limits_;
  FrameClock& clock_;
  std::vector<HeadlessWebView*> views_;
};

class HeadlessWebView : public WebViewBackend {
 public:
  HeadlessWebView(HeadlessBrowser& browser, WebViewBackendSink& sink);
  ~HeadlessWebView() override;

  void Load(const std::string& address) override;
  void Reload() override;
  void Stop() override;
  bool CanGoBack() const override { return index_ > 0; }
  void GoBack() override;
  std::string url() const override { return page_ ? page_url_ : ""; }
  void Place(const WebViewBox& box, float alpha, bool visible) override;
  std::optional<WebPageInfo> Describe(std::string& error) override;
  bool FollowLink(const std::string& text, std::string& error) override;
  bool SubmitForm(const std::map<std::string, std::string>& fields, const std::string& button,
                  std::string& error) override;

  // HeadlessBrowser's frame work; a due refresh starts only when
  // `may_refresh`.
  void Poll(bool may_refresh);
  bool loading() const { return navigation_.has_value(); }

 private:
  enum class HistoryStep { kNew, kBack, kReload };
  struct Navigation {
    std::shared_ptr<WebRequest> request;
    std::string address;
    bool post = false;
    std::string body;
    std::string from;
    HistoryStep step = HistoryStep::kNew;
    int redirects = 0;
    bool by_app = false;
  };
  struct Refresh {
    double due = 0;  // engine clock, unscaled seconds
    std::string address;
  };

  // Asks the sink, then requests the page; false when it does not load.
  bool Begin(Navigation navigation);
  void Finish(Navigation navigation);
  // The page shown now, and its place in the history.
  void Commit(HtmlPage page, const std::string& address, HistoryStep step);
  std::string BaseAddress() const;

  HeadlessBrowser& browser_;
  WebViewBackendSink& sink_;
  std::optional<Navigation> navigation_;
  std::optional<HtmlPage> page_;
  std::string page_url_;
  std::vector<std::string> history_;
  int index_ = -1;
  std::optional<Refresh> refresh_;
};

}  // namespace platform
