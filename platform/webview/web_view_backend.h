// WebViewBackend: one browser page view, the part of a WebView that a
// browser engine provides. Two implementations of the same shape:
//   - webkit_web_view.h: the desktop view, WebKitGTK in a window of its own
//     kept over the app's window;
//   - headless_web_view.h: our web client and the gumbo HTML parser, for
//     tests, CI and runs without a window.
// A backend reports to its WebViewBackendSink on the main thread, from the
// web views' frame hook (never from inside one of its own calls, except
// where noted). The sink decides which addresses load (Navigate).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Where the view lies, in screen pixels from the top-left corner.
struct WebViewBox {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WebViewBox&) const = default;
};

// What the UI driver reads of a page (password values left out).
struct WebPageField {
  std::string name;
  std::string type;
  std::string value;
};
struct WebPageForm {
  std::string action;
  std::string method;
  std::vector<WebPageField> fields;
  std::vector<std::string> buttons;  // the submit buttons' visible texts
};
struct WebPageInfo {
  std::string url;
  std::string title;
  std::string text;  // the visible text
  std::vector<std::string> links;  // the links' visible texts
  std::vector<WebPageForm> forms;
};

enum class NavigationDecision {
  kLoad,     // an http(s) page: load it
  kMessage,  // the app's message scheme: reported, never loaded
  kRefuse,   // anything else: not loaded
};

class WebViewBackendSink {
 public:
  virtual ~WebViewBackendSink() = default;
  // Asked for every navigation (links, forms, redirects, scripts, loads by
  // the app). `from` is the address of the page shown when it comes (also
  // for a redirect: a page elsewhere cannot speak for a site by sending
  // the user through it); empty before the first page.
  // May be called from inside the backend's own calls.
  virtual NavigationDecision Navigate(const std::string& address, const std::string& from) = 0;
  virtual void PageStarted(const std::string& address) = 0;
  virtual void PageFinished(int status_code, const std::string& address) = 0;
  // Refused, unreachable, TLS errors, HTTP 4xx/5xx, unreadable pages.
  virtual void PageFailed(const std::string& address, const std::string& reason) = 0;
  // The view's own close control was used (a key, the window's close).
  virtual void CloseRequested() = 0;
};

class WebViewBackend {
 public:
  virtual ~WebViewBackend() = default;

  virtual void Load(const std::string& address) = 0;
  virtual void Reload() = 0;
  virtual void Stop() = 0;
  virtual bool CanGoBack() const = 0;
  virtual void GoBack() = 0;
  // The address of the page shown ("" before the first).
  virtual std::string url() const = 0;

  // Where and how the view is drawn; called every frame, cheap when
  // nothing changed. `alpha` 0..1; a view that is not visible is not drawn.
  virtual void Place(const WebViewBox& box, float alpha, bool visible) = 0;

  // The driver's access to the page, through its DOM. These may wait (a
  // bounded time) for the browser engine to answer.
  virtual std::optional<WebPageInfo> Describe(std::string& error) = 0;
  // Follows the first link whose visible text is `text`.
  virtual bool FollowLink(const std::string& text, std::string& error) = 0;
  // Fills the first form that holds every field named in `fields` and
  // submits it with the button whose text is `button` (the first submit
  // button when empty).
  virtual bool SubmitForm(const std::map<std::string, std::string>& fields,
                          const std::string& button, std::string& error) = 0;
};

}  // namespace platform
