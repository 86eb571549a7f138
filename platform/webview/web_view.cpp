/*
 * Connects a browser backend to a scene object in two directions. Calls such as Load go straight
 * to the backend, while what the backend reports is queued in `pending_` and reaches the handlers
 * when DispatchNotifications runs. Navigate is the exception: it must answer at once, so it
 * decides immediately and queues only the message. Show and Hide set the goal of a transition, and
 * PlaceBackend works out the box and opacity from the elapsed time on each LateUpdate. The backend
 * exists between OnCreated and OnDestroyed, and calls outside that span do nothing or return an
 * empty or failed result.
 */
#include "platform/webview/web_view.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine_core.h"
#include "platform/core/game_object.h"
#include "platform/core/text.h"
#include "platform/ui/ui_layout.h"
#include "platform/webview/web_address.h"
#include "platform/webview/web_view_system.h"

namespace platform {

namespace {

// Eases both ends of a transition while keeping 0, 0.5 and 1 in place; 0.25 becomes about 0.16.
float SmoothStep(float t) { return t * t * (3 - 2 * t); }

WebViewMessage MessageOf(const std::string& address, const std::string& from) {
  WebViewMessage m;
  m.rawMessage = address;
  m.scheme = SchemeOf(address);
  std::string_view rest(address);
  // Clamped to the length, because an address without a scheme may be empty and has no colon to
  // skip.
  rest.remove_prefix(std::min(rest.size(), m.scheme.size() + 1));
  if (rest.substr(0, 2) == "//") rest.remove_prefix(2);
  size_t end = rest.find_first_of("?#");
  m.path = std::string(rest.substr(0, end));
  while (!m.path.empty() && m.path.back() == '/') m.path.pop_back();
  if (end != std::string_view::npos && rest[end] == '?') {
    std::string_view query = rest.substr(end + 1);
    m.args = QueryArguments(query.substr(0, query.find('#')));
  }
  m.sender = from;
  return m;
}

}  // namespace

// Members not listed start at their defaults, so the copy is unregistered and hidden, with no
// backend and no queued reports, until its own OnCreated runs.
WebView::WebView(const WebView& other)
    : ComponentBase<WebView>(other),
      messageSchemes(other.messageSchemes),
      referenceRectTransform(other.referenceRectTransform),
      frame(other.frame),
      startAddress(other.startAddress),
      showWhenLoaded(other.showWhenLoaded) {}

WebView::~WebView() = default;

void WebView::OnCreated() {
  core().service<WebViewSystem>().Register(this);
  registered_ = true;
  backend_ = core().service<WebViewSystem>().CreateBackend(*this);
  // The start address needs the backend, since Load drops its request when there is none.
  if (!startAddress.empty()) Load(startAddress);
}

void WebView::OnDestroyed() {
  if (registered_) core().service<WebViewSystem>().Unregister(this);
  registered_ = false;
  backend_.reset();
  // Reports not yet delivered are dropped with the view, so no handler hears of them later.
  pending_.clear();
}

void WebView::Load(const std::string& address) {
  if (backend_) backend_->Load(address);
}
void WebView::Reload() {
  if (backend_) backend_->Reload();
}
void WebView::Stop() {
  if (backend_) backend_->Stop();
}
bool WebView::CanGoBack() const { return backend_ && backend_->CanGoBack(); }
void WebView::GoBack() {
  if (backend_) backend_->GoBack();
}
std::string WebView::url() const { return backend_ ? backend_->url() : ""; }

void WebView::Show(bool fade, WebViewTransitionEdge edge, float duration) {
  StartTransition(true, fade, edge, duration);
}

void WebView::Hide(bool fade, WebViewTransitionEdge edge, float duration) {
  StartTransition(false, fade, edge, duration);
}

// Every call starts the clock again at 0 and places the view at once, so an instant change does
// not wait for the next LateUpdate. A negative duration counts as 0.
void WebView::StartTransition(bool show, bool fade, WebViewTransitionEdge edge, float duration) {
  target_visible_ = show;
  fade_ = fade;
  edge_ = edge;
  // Without a fade or a slide there is nothing to see in between.
  duration_ = (fade || edge != WebViewTransitionEdge::kNone) ? std::max(0.0f, duration) : 0.0f;
  elapsed_ = 0;
  PlaceBackend();
}

// The reference rectangle is measured afresh on each call, so the view follows a layout that
// moves. If it is gone or has no valid frame, `frame` is used.
WebViewBox WebView::TargetBox() const {
  if (referenceRectTransform) {
    Vec2 screen{static_cast<float>(core().screen().width()),
                static_cast<float>(core().screen().height())};
    UiFrame f = ComputeFrame(referenceRectTransform->gameObject(), screen);
    if (f.valid) {
      Rect r = f.ScreenRect();  // from the lower-left corner
      // UI rectangles count y upwards and boxes count it downwards: on a screen 1080 high, a
      // rectangle with y 100 and height 200 has its top at 780.
      return {r.x, screen.y - (r.y + r.height), r.width, r.height};
    }
  }
  return frame;
}

void WebView::LateUpdate() {
  // Unscaled time keeps the transition moving when game time is slowed or stopped. The last step
  // may overshoot the duration, which PlaceBackend clamps.
  if (duration_ > 0 && elapsed_ < duration_) elapsed_ += core().time().unscaledDeltaTime();
  PlaceBackend();
}

void WebView::PlaceBackend() {
  WebViewBox box = TargetBox();
  // A duration of 0 counts as finished, which also avoids a division by zero.
  float progress = duration_ > 0 ? std::clamp(elapsed_ / duration_, 0.0f, 1.0f) : 1.0f;
  // 0: fully out of sight, 1: fully in place.
  float in = SmoothStep(target_visible_ ? progress : 1 - progress);
  float away = 1 - in;
  switch (edge_) {
    // Each edge moves the box just past that side of the screen when `away` is 1. With y 100 and
    // height 200, kTop ends at y -200, so the lower border touches the screen's top.
    case WebViewTransitionEdge::kTop: box.y -= away * (box.y + box.height); break;
    case WebViewTransitionEdge::kBottom:
      box.y += away * (static_cast<float>(core().screen().height()) - box.y);
      break;
    case WebViewTransitionEdge::kLeft: box.x -= away * (box.x + box.width); break;
    case WebViewTransitionEdge::kRight:
      box.x += away * (static_cast<float>(core().screen().width()) - box.x);
      break;
    case WebViewTransitionEdge::kNone: break;
  }
  placed_box_ = box;
  placed_alpha_ = fade_ ? in : 1.0f;
  // A view being shown counts as visible from its first frame, even at opacity 0; one being hidden
  // stays visible until it is fully out.
  placed_visible_ = target_visible_ || in > 0;
  if (backend_) backend_->Place(placed_box_, placed_alpha_, placed_visible_);
}

// Message schemes are tested first, so a scheme listed there is never loaded, not even http. The
// message is only queued, because this may be called from inside a backend call, where handlers
// must not run.
NavigationDecision WebView::Navigate(const std::string& address, const std::string& from) {
  const std::string scheme = SchemeOf(address);
  for (const std::string& s : messageSchemes) {
    if (ToLowerAscii(s) != scheme) continue;
    Pending p(Pending::Kind::kMessage);
    p.message = MessageOf(address, from);
    pending_.push_back(std::move(p));
    return NavigationDecision::kMessage;
  }
  if (scheme == "http" || scheme == "https") return NavigationDecision::kLoad;
  // The browser's own empty documents (frames of a page) hold nothing to fetch.
  if (address == "about:blank" || address == "about:srcdoc") return NavigationDecision::kLoad;
  // The scheme alone: the rest of the address may carry what is not for the log.
  core().log().Warning("Web view: refused to open an address with the scheme \"" +
                         (scheme.empty() ? std::string("(none)") : scheme.substr(0, 32)) + "\"");
  return NavigationDecision::kRefuse;
}

void WebView::PageStarted(const std::string&) {}

void WebView::PageFinished(int status_code, const std::string& address) {
  Pending p(Pending::Kind::kFinished);
  p.status = status_code;
  p.address = address;
  pending_.push_back(std::move(p));
}

void WebView::PageFailed(const std::string& address, const std::string& reason) {
  Pending p(Pending::Kind::kFailed);
  p.address = address;
  p.reason = reason;
  pending_.push_back(std::move(p));
}

void WebView::CloseRequested() { pending_.emplace_back(Pending::Kind::kClose); }

void WebView::DispatchNotifications() {
  std::vector<Pending> ready;
  // Handlers may cause new reports while this loop runs. Those land in the emptied `pending_` and
  // wait for the next call, so the list being walked never changes.
  ready.swap(pending_);
  for (const Pending& p : ready) {
    switch (p.kind) {
      case Pending::Kind::kFinished:
        // Shown before the handlers run, so they see visible() as true and can still hide the
        // view. A hidden view comes back with each page that finishes, but not after a failed one.
        if (showWhenLoaded && !target_visible_) Show(false, WebViewTransitionEdge::kNone, 0);
        onPageFinished.Invoke(*this, p.status, p.address);
        break;
      case Pending::Kind::kFailed:
        core().log().Warning("Web view: " + AddressForLog(p.address) + " could not be loaded: " +
                               p.reason);
        onPageFailed.Invoke(*this, p.address, p.reason);
        break;
      case Pending::Kind::kMessage: ReceiveMessage(p.message); break;
      case Pending::Kind::kClose: CloseByOwnControls(); break;
    }
  }
}

// Runs the handlers before it returns, without passing through the queue.
void WebView::ReceiveMessage(const WebViewMessage& message) { onMessage.Invoke(*this, message); }

// Once a close is under way, further requests return false without asking again. A refusal leaves
// `closing_` unset, so the next request asks the handlers anew. All of them are asked even after
// one has said no.
bool WebView::CloseByOwnControls() {
  if (closing_ || destroyPending()) return false;
  if (!onShouldClose.InvokeAll(*this)) return false;
  closing_ = true;
  core().Destroy(&gameObject());
  return true;
}

// Like FollowLink and SubmitForm, sets `error` itself only when there is no backend; otherwise the
// backend gives both the result and the error text.
std::optional<WebPageInfo> WebView::Describe(std::string& error) {
  if (!backend_) {
    error = "the web view has no browser";
    return std::nullopt;
  }
  return backend_->Describe(error);
}

bool WebView::FollowLink(const std::string& text, std::string& error) {
  if (!backend_) {
    error = "the web view has no browser";
    return false;
  }
  return backend_->FollowLink(text, error);
}

bool WebView::SubmitForm(const std::map<std::string, std::string>& fields, const std::string& button,
                         std::string& error) {
  if (!backend_) {
    error = "the web view has no browser";
    return false;
  }
  return backend_->SubmitForm(fields, button, error);
}

}  // namespace platform
