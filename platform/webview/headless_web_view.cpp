/*
 * Loads pages without a window and keeps, for each view, the parsed page, its address and a
 * history. Begin asks the sink about an address, sends the request and parks it in navigation_;
 * the browser's Poll moves the shared client on, then the views, which hand a completed request to
 * Finish. Finish follows a redirect, reports a failure, or commits the page and reports it
 * finished. Links and forms are looked up in the page committed last and lead back into Begin.
 * Views register by raw pointer in the browser, so it has to outlive them.
 */
#include "platform/webview/headless_web_view.h"

#include <algorithm>
#include <chrono>

#include "platform/core/frame_clock.h"
#include "platform/core/text.h"
#include "platform/webview/web_address.h"

namespace platform {

namespace {

constexpr int kMaxRedirects = 10;

// Another 3xx status, such as 304, is not followed: Finish judges it like a final response.
bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Works by exclusion, so an input of an unlisted type, such as "email", counts as text. SubmitForm
// uses it to decide which required fields must not be empty.
bool IsTextInput(const HtmlField& f) {
  return f.kind == HtmlField::Kind::kTextArea ||
         (f.kind == HtmlField::Kind::kInput && f.type != "checkbox" && f.type != "radio" &&
          f.type != "submit" && f.type != "image" && f.type != "button" && f.type != "reset" &&
          f.type != "file" && f.type != "hidden");
}

// Wider than isSubmitButton: it takes in reset and plain buttons, and disabled ones too.
bool IsButtonLike(const HtmlField& f) {
  return f.kind == HtmlField::Kind::kButton ||
         (f.kind == HtmlField::Kind::kInput &&
          (f.type == "submit" || f.type == "image" || f.type == "button" || f.type == "reset"));
}

// Works on the caller's copy of the fields. In a radio group the value picks the member: with "s"
// and "m", setting "m" checks the second and clears the first.
void SetFieldValue(std::vector<HtmlField>& fields, const std::string& name, const std::string& value) {
  bool is_radio_group = false;
  for (const HtmlField& f : fields)
    if (f.name == name && f.type == "radio") is_radio_group = true;
  if (is_radio_group) {
    for (HtmlField& f : fields)
      if (f.name == name && f.type == "radio") f.checked = (f.value.empty() ? "on" : f.value) == value;
    return;
  }
  for (HtmlField& f : fields) {
    // A button may share the name of a field; skipping it lets the value reach the field itself.
    if (f.name != name || IsButtonLike(f)) continue;
    if (f.type == "checkbox") {
      // An empty value, "false", "off" and "0", in any letter case, clear the box; other values
      // tick it.
      std::string v = ToLowerAscii(value);
      f.checked = !(v.empty() || v == "false" || v == "off" || v == "0");
    } else {
      f.value = value;
    }
    return;  // the first field of that name
  }
}

// The form data set of an HTML form, form-encoded.
std::string EncodeForm(const std::vector<HtmlField>& fields, const HtmlField* submitter) {
  std::string out;
  auto add = [&out](const std::string& name, const std::string& value) {
    // A pair holds at least its "=", so an empty `out` means that no pair has been written yet:
    // the result is "a=1&b=2", with no "&" at either end.
    if (!out.empty()) out += '&';
    out += WebClient::FormEncode(name) + "=" + WebClient::FormEncode(value);
  };
  for (const HtmlField& f : fields) {
    if (f.disabled || f.name.empty()) continue;
    if (IsButtonLike(f)) {
      // Compared by address, so `submitter` must point into this very vector; a copy of the same
      // field would not match. Buttons that were not pressed send nothing.
      if (&f != submitter) continue;
      // An image button sends the point that was clicked instead of its value; without a pointer
      // that point is 0,0.
      if (f.type == "image") {
        add(f.name + ".x", "0");
        add(f.name + ".y", "0");
      } else {
        add(f.name, f.value);
      }
      continue;
    }
    if ((f.type == "checkbox" || f.type == "radio")) {
      // An unchecked box or radio is left out altogether, and a checked one without a value sends
      // "on".
      if (f.checked) add(f.name, f.value.empty() ? "on" : f.value);
      continue;
    }
    if (f.type == "file") continue;
    add(f.name, f.value);
  }
  return out;
}

}  // namespace

HeadlessBrowser::HeadlessBrowser(const WebLimits& limits, const RequestLimits& page_limits,
                                 Logger& log, const StreamingAssets& streaming, DataFolder& data,
                                 FrameClock& clock)
    : client_(limits, log, streaming, data), page_limits_(page_limits), clock_(clock) {}

HeadlessBrowser::~HeadlessBrowser() = default;

std::unique_ptr<WebViewBackend> HeadlessBrowser::CreateView(WebViewBackendSink& sink) {
  return std::make_unique<HeadlessWebView>(*this, sink);
}

void HeadlessBrowser::Poll(int wait_ms) {
  const bool settle = clock_.mode() == FrameClock::Mode::kVirtual;
  // Measured on steady_clock, so the wait ends by machine time whatever the frame clock shows.
  const auto give_up = std::chrono::steady_clock::now() +
                       std::chrono::duration<double>(kVirtualClockWaitSeconds);
  // A refresh waits for a frame: a page that refreshes itself at once
  // loads once per frame, never over and over within one.
  bool first = true;
  for (;;) {
    // The transfers move first, so a response that completes here is read by its view in the same
    // pass.
    client_.Poll(wait_ms);
    // The app's handlers run later, so views are neither made nor
    // destroyed inside this loop.
    bool loading = false;
    for (HeadlessWebView* v : views_) {
      v->Poll(first);
      // Asked after the view's own Poll: a redirect followed there has set a new navigation, so
      // the view still counts as loading and the loop goes on to the final page.
      loading |= v->loading();
    }
    if (!settle || !loading || std::chrono::steady_clock::now() >= give_up) return;
    // The caller's wait holds for the first pass; later passes use short waits of their own, so a
    // caller that passes 0 does not set the pace of the whole loop.
    wait_ms = 2;
    first = false;
  }
}

HeadlessWebView::HeadlessWebView(HeadlessBrowser& browser, WebViewBackendSink& sink)
    : browser_(browser), sink_(sink) {
  browser_.views_.push_back(this);
}

HeadlessWebView::~HeadlessWebView() { std::erase(browser_.views_, this); }

void HeadlessWebView::Load(const std::string& address) {
  Navigation n;
  n.address = address;
  // Makes Begin report a refused address as a failure. `from` stays empty, because no page sent
  // the user here.
  n.by_app = true;
  Begin(std::move(n));
}

void HeadlessWebView::Reload() {
  // -1 means that no page has been committed, so there is nothing to load again.
  if (index_ < 0) return;
  Navigation n;
  n.address = history_[index_];
  n.from = page_url_;
  n.step = HistoryStep::kReload;
  Begin(std::move(n));
}

// Drops the navigation without a report to the sink: a response that still arrives finds no view
// waiting for it. The page shown and the history stay as they are.
void HeadlessWebView::Stop() {
  navigation_.reset();
  refresh_.reset();
}

void HeadlessWebView::GoBack() {
  if (!CanGoBack()) return;
  Navigation n;
  // index_ is not moved here but in Commit, so a step back that fails leaves the history as it
  // was.
  n.address = history_[index_ - 1];
  n.from = page_url_;
  n.step = HistoryStep::kBack;
  Begin(std::move(n));
}

// Nothing is drawn; the component keeps where the view would be.
void HeadlessWebView::Place(const WebViewBox&, float, bool) {}

bool HeadlessWebView::Begin(Navigation n) {
  NavigationDecision decision = sink_.Navigate(n.address, n.from);
  if (decision != NavigationDecision::kLoad) {
    // A message, or a scheme that is not loaded; a load the app asked for
    // must still end in a report.
    if (decision == NavigationDecision::kRefuse && n.by_app)
      sink_.PageFailed(n.address, "only http and https pages can be opened");
    return false;
  }
  // The timer belongs to the page being left; kept, it could pull the view away from the new one.
  // When the sink declines the address this line is not reached, and the timer runs on.
  refresh_.reset();
  if (SchemeOf(n.address) == "about") {
    // An empty document of the browser's own: nothing to fetch.
    sink_.PageStarted(n.address);
    Commit(HtmlPage{}, n.address, n.step);
    sink_.PageFinished(200, n.address);
    return true;
  }
  WebClient& client = browser_.client();
  if (n.post) {
    n.request = client.Post(n.address, "");
    n.request->set_body(n.body);
  } else {
    n.request = client.Get(n.address);
  }
  // A redirect has to come back to Finish, so that the sink is asked about each hop; followed
  // inside the client, a redirect to the app's message scheme would not reach it.
  n.request->set_followRedirects(false);
  n.request->set_limits(browser_.page_limits_);
  n.request->SetRequestHeader("Accept", "text/html,application/xhtml+xml,*/*;q=0.8");
  client.Send(n.request);
  // Reported once per navigation: Finish sends the later hops itself, without passing here.
  if (n.redirects == 0) sink_.PageStarted(n.address);
  // Replaces a load still under way, whose response is then no longer read.
  navigation_ = std::move(n);
  return true;
}

void HeadlessWebView::Poll(bool may_refresh) {
  if (navigation_ && navigation_->request->isDone()) {
    // Taken out before Finish runs, because Finish may store the next hop in navigation_; a reset
    // afterwards would throw that hop away.
    Navigation n = std::move(*navigation_);
    navigation_.reset();
    Finish(std::move(n));
  }
  if (may_refresh && refresh_ && !navigation_ &&
      browser_.clock().realtimeSinceStartup() >= refresh_->due) {
    Navigation n;
    n.address = refresh_->address;
    n.from = page_url_;
    // Cleared before Begin, which leaves refresh_ alone when the sink declines the address; the
    // same refresh would otherwise be due again on the next frame.
    refresh_.reset();
    Begin(std::move(n));
  }
}

// Ends in one of four ways: a failure report, a request for the next hop, a message to the app, or
// a committed page. On a failure or a message the page shown before stays.
void HeadlessWebView::Finish(Navigation n) {
  const WebRequest& r = *n.request;
  long status = r.responseCode();
  if (r.result() == RequestResult::kConnectionError) {
    sink_.PageFailed(n.address, r.error());
    return;
  }
  if (IsRedirect(status) && !r.responseHeader("Location").empty()) {
    // A relative Location counts from the address that sent it, which after an earlier hop is
    // neither the address first asked for nor the page shown.
    auto next = ResolveWebAddress(n.address, r.responseHeader("Location"));
    if (!next) {
      sink_.PageFailed(n.address, "the page redirects to an address that cannot be read");
      return;
    }
    // Counts this hop before the test: the tenth gives 10 > 10, which is false, and is followed;
    // the eleventh fails.
    if (++n.redirects > kMaxRedirects) {
      sink_.PageFailed(n.address, "the page redirects more than " + std::to_string(kMaxRedirects) + " times");
      return;
    }
    Navigation follow;
    follow.address = *next;
    // The sender is the page shown, not the site that redirects: a page
    // elsewhere cannot speak for the shop by sending the user through it.
    follow.from = page_url_;
    // Carried along so that a reload or a step back that is redirected still updates its own
    // history entry instead of adding one.
    follow.step = n.step;
    follow.redirects = n.redirects;
    // These two statuses repeat the method and the body. After the others `post` stays false and
    // the next hop is a GET.
    if (status == 307 || status == 308) {
      follow.post = n.post;
      follow.body = n.body;
    }
    NavigationDecision decision = sink_.Navigate(follow.address, follow.from);
    // Reported whoever started the load, since PageStarted has already gone out for it.
    if (decision == NavigationDecision::kRefuse) {
      sink_.PageFailed(n.address, "the page redirects to an address that is not an http or https page");
      return;
    }
    if (decision == NavigationDecision::kMessage) return;  // reported; the page stays
    // Asked once already: start the request directly.
    WebClient& client = browser_.client();
    follow.request = follow.post ? client.Post(follow.address, "") : client.Get(follow.address);
    if (follow.post) follow.request->set_body(follow.body);
    follow.request->set_followRedirects(false);
    follow.request->set_limits(browser_.page_limits_);
    client.Send(follow.request);
    navigation_ = std::move(follow);
    return;
  }
  if (r.result() != RequestResult::kSuccess || status >= 400) {
    sink_.PageFailed(n.address, r.error().empty() ? "HTTP " + std::to_string(status) : r.error());
    return;
  }
  std::string type = ToLowerAscii(r.responseHeader("Content-Type"));
  HtmlPage page;
  // A response without a Content-Type is read as HTML. For a type outside this test, such as an
  // image, `page` stays empty but is still committed.
  if (type.empty() || type.find("html") != std::string::npos || type.find("text/") == 0) {
    std::string reason;
    const Bytes& data = r.data();
    // Borrows the response's bytes; `n` holds the request until Finish returns, which keeps them
    // alive.
    std::string_view html(reinterpret_cast<const char*>(data.data()), data.size());
    if (type.find("text/plain") == 0) {
      page.text = CollapseBlanks(html);
    } else {
      auto read = ReadHtmlPage(html, reason);
      if (!read) {
        sink_.PageFailed(n.address, reason);
        return;
      }
      page = std::move(*read);
    }
  }
  // Comes before the refresh is worked out, because page_url_ and BaseAddress must already speak
  // of the new page.
  Commit(std::move(page), n.address, n.step);
  if (page_->refresh) {
    // A refresh without an address loads the page itself again. One that cannot be resolved
    // becomes empty and sets no timer. With a delay of 5 at clock time 12, it is due at 17.
    std::string target = page_->refresh->address.empty()
                             ? page_url_
                             : ResolveWebAddress(BaseAddress(), page_->refresh->address).value_or("");
    if (!target.empty())
      refresh_ = Refresh{browser_.clock().realtimeSinceStartup() + page_->refresh->seconds, target};
  }
  sink_.PageFinished(static_cast<int>(status), page_url_);
}

void HeadlessWebView::Commit(HtmlPage page, const std::string& address, HistoryStep step) {
  page_ = std::move(page);
  page_url_ = address;
  switch (step) {
    case HistoryStep::kNew:
      // Cuts off the entries past the current one, which remain after a step back. With a, b, c
      // and index 1, opening d gives a, b, d and index 2; the first page goes from index -1 to 0.
      history_.resize(static_cast<size_t>(index_ + 1));
      history_.push_back(address);
      ++index_;
      break;
    case HistoryStep::kBack:
      --index_;
      // The load may have been redirected, so the entry takes the address where it ended.
      history_[index_] = address;
      break;
    case HistoryStep::kReload:
      history_[index_] = address;
      break;
  }
}

std::string HeadlessWebView::BaseAddress() const {
  // The page's base may itself be relative, so it is resolved against the page's address; one that
  // cannot be resolved is ignored.
  if (page_ && !page_->base.empty())
    if (auto base = ResolveWebAddress(page_url_, page_->base)) return *base;
  return page_url_;
}

std::optional<WebPageInfo> HeadlessWebView::Describe(std::string& error) {
  if (!page_) {
    error = "no page has loaded yet";
    return std::nullopt;
  }
  WebPageInfo info;
  info.url = page_url_;
  info.title = page_->title;
  info.text = page_->text;
  for (const HtmlLink& l : page_->links) info.links.push_back(l.text);
  for (const HtmlForm& f : page_->forms) {
    WebPageForm form{f.action, f.method, {}, {}};
    for (const HtmlField& field : f.fields) {
      if (field.isSubmitButton()) {
        form.buttons.push_back(field.label);
        continue;
      }
      // Drops what the test above lets through: reset and plain buttons, and disabled submit
      // buttons.
      if (IsButtonLike(field)) continue;
      std::string value = field.value;
      // Shows that a password is filled in without giving it away.
      if (field.type == "password") value = value.empty() ? "" : "<set>";
      if (field.type == "checkbox" || field.type == "radio") value = field.checked ? "checked" : "";
      form.fields.push_back({field.name, field.type, value});
    }
    info.forms.push_back(std::move(form));
  }
  return info;
}

bool HeadlessWebView::FollowLink(const std::string& text, std::string& error) {
  if (!page_) {
    error = "no page has loaded yet";
    return false;
  }
  // Link texts were collapsed the same way when the page was read, so blanks and line breaks do
  // not matter, but letter case does. The first match wins.
  const std::string wanted = CollapseBlanks(text);
  for (const HtmlLink& link : page_->links) {
    if (link.text != wanted) continue;
    auto address = ResolveWebAddress(BaseAddress(), link.href);
    if (!address) {
      error = "the link \"" + wanted + "\" has an address that cannot be read";
      return false;
    }
    Navigation n;
    n.address = *address;
    n.from = page_url_;
    // True tells the caller that the link was found; how the load ends is reported through the
    // sink. An about address replaces page_ inside this call, so `link` must not be used after it.
    Begin(std::move(n));
    return true;
  }
  error = "no link reads \"" + wanted + "\"";
  return false;
}

bool HeadlessWebView::SubmitForm(const std::map<std::string, std::string>& fields,
                                 const std::string& button, std::string& error) {
  if (!page_) {
    error = "no page has loaded yet";
    return false;
  }
  const HtmlForm* form = nullptr;
  for (const HtmlForm& f : page_->forms) {
    // Takes the first form that holds every field asked for, not counting buttons. With no fields
    // asked for, the test holds for any form, so the first one on the page is taken.
    bool holds_all = std::all_of(fields.begin(), fields.end(), [&f](const auto& wanted) {
      return std::any_of(f.fields.begin(), f.fields.end(), [&wanted](const HtmlField& field) {
        return field.name == wanted.first && !IsButtonLike(field);
      });
    });
    if (holds_all) {
      form = &f;
      break;
    }
  }
  if (!form) {
    std::string names;
    for (const auto& [name, value] : fields) names += (names.empty() ? "" : ", ") + name;
    error = "no form holds the fields " + (names.empty() ? std::string("asked for") : names);
    return false;
  }
  // A copy, so the page keeps its loaded values and a submission that fails below changes nothing.
  std::vector<HtmlField> values = form->fields;
  for (const auto& [name, value] : fields) SetFieldValue(values, name, value);

  const HtmlField* submitter = nullptr;
  const std::string wanted_button = CollapseBlanks(button);
  for (const HtmlField& f : values) {
    if (!f.isSubmitButton()) continue;
    // Without a wanted label the first enabled submit button is pressed. A form that has none is
    // still sent, with no button in its data.
    if (wanted_button.empty() || f.label == wanted_button) {
      submitter = &f;
      break;
    }
  }
  if (!wanted_button.empty() && !submitter) {
    error = "the form has no submit button that reads \"" + wanted_button + "\"";
    return false;
  }
  // As a browser does, a form with an empty required field is not sent.
  for (const HtmlField& f : values) {
    if (f.required && !f.disabled && IsTextInput(f) && f.value.empty()) {
      error = "the field \"" + f.name + "\" is required";
      return false;
    }
  }
  auto action = ResolveWebAddress(BaseAddress(), form->action);
  if (!action) {
    error = "the form's action is not an address";
    return false;
  }
  Navigation n;
  n.from = page_url_;
  std::string data = EncodeForm(values, submitter);
  if (form->method == "post") {
    n.address = *action;
    n.post = true;
    n.body = std::move(data);
  } else {
    // The form's data replaces a query already in the action: "/find?x=1" with q=a becomes
    // "/find?q=a". Without a "?" the whole action is kept.
    n.address = action->substr(0, action->find('?')) + "?" + data;
  }
  Begin(std::move(n));
  return true;
}

}  // namespace platform
