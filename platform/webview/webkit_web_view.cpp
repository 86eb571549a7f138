/*
 * Shows web pages in GTK windows of their own and reports their progress through a sink. Load asks
 * the sink first; WebKit's signals then carry the load through the policy decision, the commit,
 * and the finish or failure, with failed_ keeping a load that ended badly from being reported as
 * finished. Reading the page, following links and submitting forms are done by scripts whose
 * answer comes back as text. Everything runs on the default GLib main context, so signals and
 * script results arrive only while Poll or WaitFor turns it.
 */
#include "platform/webview/webkit_web_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "platform/core/json_reader.h"
#include "platform/core/log.h"
#include "platform/webview/web_address.h"

// Last: Xlib's macros (Status, Bool, None, ...) must not meet our headers.
#include <gdk/gdkx.h>

namespace platform {

namespace {

// Longest wait for a script's answer; the thread that asks is held for up to this long.
constexpr double kScriptSeconds = 5;

// The page as the driver reads it; password values never leave the page.
constexpr const char* kDescribeScript = R"JS(
(() => {
  const clean = (s) => (s || '').replace(/\s+/g, ' ').trim();
  const shown = (e) => !e.closest('[hidden]') && getComputedStyle(e).display !== 'none';
  const isButton = (e) => e.tagName === 'BUTTON' ||
      (e.tagName === 'INPUT' && ['submit', 'image', 'button', 'reset'].includes(e.type));
  const isSubmit = (e) => (e.tagName === 'BUTTON' && e.type === 'submit') ||
      (e.tagName === 'INPUT' && (e.type === 'submit' || e.type === 'image'));
  const label = (e) => e.tagName === 'BUTTON' ? clean(e.innerText) : clean(e.value || e.alt || 'Submit');
  const valueOf = (e) => e.type === 'password' ? (e.value ? '<set>' : '') :
      (e.type === 'checkbox' || e.type === 'radio') ? (e.checked ? 'checked' : '') : e.value;
  const links = [...document.querySelectorAll('a[href]')].filter(shown).map(a => clean(a.innerText));
  const forms = [...document.forms].map(f => ({
    action: f.getAttribute('action') || '',
    method: (f.getAttribute('method') || 'get').toLowerCase() === 'post' ? 'post' : 'get',
    fields: [...f.elements].filter(e => e.name && !isButton(e) && e.tagName !== 'FIELDSET' &&
                                        e.tagName !== 'OBJECT' && e.tagName !== 'OUTPUT')
        .map(e => ({name: e.name, type: e.tagName === 'SELECT' ? 'select' :
                                         e.tagName === 'TEXTAREA' ? 'textarea' : e.type,
                    value: valueOf(e)})),
    buttons: [...f.elements].filter(e => isSubmit(e) && !e.disabled).map(label)}));
  return JSON.stringify({url: location.href, title: document.title,
                         text: document.body ? document.body.innerText : '', links, forms});
})()
)JS";

// A function expression that FollowLink calls with the quoted link text. Both texts have their
// white space collapsed and trimmed, so "Sign   in" finds "Sign in"; otherwise the match is exact,
// case included, and the first link in document order wins. An empty answer means the click was
// made, any other answer is the error.
constexpr const char* kFollowScript = R"JS(
((wanted) => {
  const clean = (s) => (s || '').replace(/\s+/g, ' ').trim();
  const link = [...document.querySelectorAll('a[href]')].find(a => clean(a.innerText) === clean(wanted));
  if (!link) return 'no link reads "' + clean(wanted) + '"';
  link.click();
  return '';
})
)JS";

// Picks the first form that holds all the named fields, so an empty map takes the page's first
// form. A radio value checks the button of that value and clears its group; a checkbox is cleared
// by "", "false", "off" or "0" and checked by anything else. The input and change events let the
// page's own scripts notice the new values. Fields are filled before the button and validity
// checks, so an error answer can leave them changed. requestSubmit, unlike submit, runs the page's
// submit handlers.
constexpr const char* kSubmitScript = R"JS(
((fields, button) => {
  const clean = (s) => (s || '').replace(/\s+/g, ' ').trim();
  const names = Object.keys(fields);
  const isButton = (e) => e.tagName === 'BUTTON' ||
      (e.tagName === 'INPUT' && ['submit', 'image', 'button', 'reset'].includes(e.type));
  const isSubmit = (e) => !e.disabled && ((e.tagName === 'BUTTON' && e.type === 'submit') ||
      (e.tagName === 'INPUT' && (e.type === 'submit' || e.type === 'image')));
  const label = (e) => e.tagName === 'BUTTON' ? clean(e.innerText) : clean(e.value || e.alt || 'Submit');
  const holds = (f, n) => [...f.elements].some(e => e.name === n && !isButton(e));
  const form = [...document.forms].find(f => names.every(n => holds(f, n)));
  if (!form) return 'no form holds the fields ' + (names.join(', ') || 'asked for');
  for (const n of names) {
    const v = fields[n];
    const all = [...form.elements].filter(e => e.name === n && !isButton(e));
    if (all[0].type === 'radio') {
      for (const r of all) r.checked = (r.value || 'on') === v;
    } else if (all[0].type === 'checkbox') {
      all[0].checked = !['', 'false', 'off', '0'].includes(String(v).toLowerCase());
    } else {
      all[0].value = v;
    }
    all[0].dispatchEvent(new Event('input', {bubbles: true}));
    all[0].dispatchEvent(new Event('change', {bubbles: true}));
  }
  const buttons = [...form.elements].filter(isSubmit);
  let submitter = null;
  if (button) {
    submitter = buttons.find(b => label(b) === clean(button));
    if (!submitter) return 'the form has no submit button that reads "' + clean(button) + '"';
  } else {
    submitter = buttons[0] || null;
  }
  const invalid = [...form.elements].find(e => e.willValidate && !e.checkValidity());
  if (invalid) return 'the field "' + (invalid.name || invalid.id) + '" is required';
  if (submitter) form.requestSubmit(submitter); else form.requestSubmit();
  return '';
})
)JS";

// `text` as a JavaScript string literal (JSON's form, with the two line
// separators that old engines end a literal at escaped too).
std::string ScriptString(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes from 0x80 up would be negative and pass the
    // test for control characters.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      // In UTF-8 the separators are the bytes e2 80 a8 and e2 80 a9, so the third byte tells which
      // escape to write.
      out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
      // Skips two of the three bytes; the loop's own step skips the other.
      i += 2;
    } else {
      // Other bytes pass unchanged, so multi-byte UTF-8 characters stay whole.
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A missing key, or a value without text, reads as an empty string, so a gap in the page's answer
// does not fail the whole description.
std::string StringField(const JsonValue& object, std::string_view key) {
  auto field = object.Find(key);
  auto text = field ? field->StringValue() : std::nullopt;
  return text ? std::string(*text) : std::string();
}

// The elements of an array field (none when it is missing or no array).
std::vector<JsonValue> ArrayField(const JsonValue& object, std::string_view key) {
  std::vector<JsonValue> out;
  auto field = object.Find(key);
  if (!field || !field->isArray()) return out;
  for (size_t i = 0; i < field->size(); ++i) out.push_back((*field)[i]);
  return out;
}

// What a script's callback leaves for RunScript. The flag is separate from the text because a
// failed script is done as well, with an error and no text.
struct ScriptResult {
  bool done = false;
  std::optional<std::string> text;
  std::string error;
};

// One page in one window. The browser and the sink are held by reference and must outlive the
// view. Signal handlers get the bare pointer to the view as their data, so none may stay connected
// after it is gone.
class WebKitView : public WebViewBackend {
 public:
  WebKitView(WebKitBrowser& browser, WebViewBackendSink& sink);
  ~WebKitView() override;

  void Load(const std::string& address) override;
  void Reload() override { webkit_web_view_reload(view_); }
  void Stop() override { webkit_web_view_stop_loading(view_); }
  bool CanGoBack() const override { return webkit_web_view_can_go_back(view_); }
  void GoBack() override { webkit_web_view_go_back(view_); }
  // During a new load this still names the page on show, as it changes only at the commit.
  std::string url() const override { return committed_; }
  void Place(const WebViewBox& box, float alpha, bool visible) override;
  std::optional<WebPageInfo> Describe(std::string& error) override;
  bool FollowLink(const std::string& text, std::string& error) override;
  bool SubmitForm(const std::map<std::string, std::string>& fields, const std::string& button,
                  std::string& error) override;

 private:
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean OnTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                              gpointer self);
  static void OnProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);

  // Runs a script in the page and waits for its text result.
  std::optional<std::string> RunScript(const std::string& script, std::string& error);

  WebKitBrowser& browser_;
  WebViewBackendSink& sink_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string committed_;  // the page shown
  std::string loading_;    // the address of the load in progress
  // HTTP status of the main page; 0 until a response comes, and set back to 0 when a load starts.
  int main_status_ = 0;
  // The current load has already ended, with a report or quietly. WebKit sends its finished event
  // after a failure too, and this flag keeps that event silent.
  bool failed_ = false;
  bool shown_ = false;
  // The box last given to GTK, after rounding. Its negative size matches no real box, as Place
  // keeps sizes at 1 or more.
  WebViewBox box_{-1, -1, -1, -1};
  float alpha_ = -1;
};

WebKitView::WebKitView(WebKitBrowser& browser, WebViewBackendSink& sink)
    : browser_(browser), sink_(sink) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_title(GTK_WINDOW(window_), "Sculptora web page");
  // The context comes as a void pointer because the header keeps WebKit's types out.
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(
      static_cast<WebKitWebContext*>(browser_.context())));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  // Scripts cannot open windows unasked; a window that the user's click asks for still arrives in
  // OnDecidePolicy.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The window takes over the view's floating reference, so destroying the window releases the
  // view and view_ needs no unref.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(OnTlsFailed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessGone), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  gtk_widget_show(GTK_WIDGET(view_));
  // Realizing creates the underlying GdkWindow without showing it; before that,
  // gtk_widget_get_window would return null below.
  gtk_widget_realize(window_);
  // Kept over the app's window by the window manager, where there is one.
  if (browser_.host().x11_window) {
    GdkDisplay* display = gdk_display_get_default();
    // An X window id means nothing to GDK's other backends, such as Wayland, so the link to the
    // app's window is made on X11 only.
    if (GDK_IS_X11_DISPLAY(display)) {
      GdkWindow* host = gdk_x11_window_foreign_new_for_display(display, browser_.host().x11_window);
      // Null when the X window no longer exists. The wrapper is needed for this one call only and
      // is released right after it.
      if (host) {
        gdk_window_set_transient_for(gtk_widget_get_window(window_), host);
        g_object_unref(host);
      }
    }
  }
}

WebKitView::~WebKitView() {
  // Disconnected first: stopping the load and destroying the window can emit signals, and their
  // handlers would call the sink from a view that is being destroyed.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  webkit_web_view_stop_loading(view_);
  gtk_widget_destroy(window_);
  browser_.Poll();  // lets GTK take the window down now
}

void WebKitView::Load(const std::string& address) {
  // Asked here, not in the policy decision: a refused load by the app must
  // still end in a report, and the decision cannot tell who asked.
  NavigationDecision decision = sink_.Navigate(address, committed_);
  if (decision == NavigationDecision::kRefuse) {
    sink_.PageFailed(address, "only http and https pages can be opened");
    return;
  }
  // No load has begun, so there is nothing to report as started or ended.
  if (decision == NavigationDecision::kMessage) return;
  // Only starts the load; its outcome arrives later through the signals.
  webkit_web_view_load_uri(view_, address.c_str());
}

// Decides on navigations and new windows before they load, and on responses once their headers are
// in. TRUE tells WebKit that the decision has been made here, FALSE leaves it to WebKit's default.
gboolean WebKitView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self_ptr) {
  auto* self = static_cast<WebKitView*>(self_ptr);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Only the page itself counts: a missing image or a frame that answers 404 must not mark the
    // whole page as failed.
    if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
      WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
      // Kept for OnLoadChanged, because WebKit loads the body of a 404 answer like any other page
      // and ends it with a normal finish.
      self->main_status_ = static_cast<int>(webkit_uri_response_get_status_code(response));
      if (!webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
        // Downloads are not the web view's job.
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }
  // The two types left, navigation and new window, share this decision class, so the cast holds
  // for both.
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string address = uri ? uri : "";
  // Loads by the app were asked in Load already; asking again is harmless
  // (only http and https pages got this far).
  NavigationDecision verdict = self->sink_.Navigate(address, self->committed_);
  // Covers a message as well as a refusal; neither may replace the page on show.
  if (verdict != NavigationDecision::kLoad) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // One view: a page that asks for a new window opens in this one.
    webkit_policy_decision_ignore(decision);
    // This load comes back here as an ordinary navigation, so the sink is asked about the address
    // once more.
    webkit_web_view_load_uri(self->view_, address.c_str());
    return TRUE;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

void WebKitView::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self_ptr) {
  auto* self = static_cast<WebKitView*>(self_ptr);
  // Can be null while the view has no address, so each use falls back to an empty string.
  const char* uri = webkit_web_view_get_uri(view);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // Clears what the previous load left behind; an old failure would otherwise silence this
      // load's finish.
      self->failed_ = false;
      self->main_status_ = 0;
      self->loading_ = uri ? uri : "";
      self->sink_.PageStarted(self->loading_);
      break;
    case WEBKIT_LOAD_COMMITTED:
      // After redirects this is the address that was finally reached, so it can differ from
      // loading_.
      self->committed_ = uri ? uri : "";
      break;
    case WEBKIT_LOAD_FINISHED:
      if (self->failed_) break;
      // A 404 is reported as the failure "HTTP 404", even though its error page is on show.
      if (self->main_status_ >= 400) {
        self->sink_.PageFailed(self->committed_, "HTTP " + std::to_string(self->main_status_));
      } else {
        // A load that brought no HTTP status still has 0 here and is reported as 200.
        self->sink_.PageFinished(self->main_status_ ? self->main_status_ : 200, self->committed_);
      }
      break;
    // Redirects come here and are not reported.
    default:
      break;
  }
}

gboolean WebKitView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                  gpointer self_ptr) {
  auto* self = static_cast<WebKitView*>(self_ptr);
  // An ignored navigation (a message, a refused scheme, a download) ends
  // the load it interrupts without anything to report.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    // Marks the load as ended, so the finished event that follows is not taken for a success.
    self->failed_ = true;
    // TRUE also keeps WebKit from putting its own error page in the view.
    return TRUE;
  }
  // The failure was already reported, for instance by OnTlsFailed; a load gets one report.
  if (self->failed_) return TRUE;
  self->failed_ = true;
  self->sink_.PageFailed(uri ? uri : self->loading_, error ? error->message : "the page failed to load");
  return TRUE;
}

gboolean WebKitView::OnTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                 gpointer self_ptr) {
  auto* self = static_cast<WebKitView*>(self_ptr);
  // Set so that a finished event for this load stays silent.
  self->failed_ = true;
  self->sink_.PageFailed(uri ? uri : self->loading_, "the site's TLS certificate is not trusted");
  return TRUE;
}

void WebKitView::OnProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self_ptr) {
  auto* self = static_cast<WebKitView*>(self_ptr);
  self->failed_ = true;
  // loading_ keeps its value after a load ends, so it names the last load started, even if the
  // process ended long after. committed_ serves only when loading_ is empty.
  self->sink_.PageFailed(self->loading_.empty() ? self->committed_ : self->loading_,
                         "the browser engine's page process ended");
}

gboolean WebKitView::OnKey(GtkWidget*, GdkEventKey* event, gpointer self_ptr) {
  // FALSE passes all other keys on, so typing reaches the page.
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  static_cast<WebKitView*>(self_ptr)->sink_.CloseRequested();
  return TRUE;
}

gboolean WebKitView::OnDelete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
  // GTK's default answer to this event destroys the window, which view_ and window_ still point
  // to; TRUE prevents that.
  static_cast<WebKitView*>(self_ptr)->sink_.CloseRequested();
  return TRUE;  // the app decides; the view goes with its object
}

// Meant to be called again and again: it compares with what was last applied and calls GTK only
// for what has changed.
void WebKitView::Place(const WebViewBox& box, float alpha, bool visible) {
  if (!visible) {
    if (shown_) gtk_widget_hide(window_);
    shown_ = false;
    return;
  }
  WebViewHostWindow::Placement where;
  // Without a placement function the defaults apply, offset 0 and scale 1, and the box is used as
  // it is.
  if (browser_.host().placement) where = browser_.host().placement();
  // With the window at x 100 and 0.5 points per pixel, a box at x 40 and 301 wide lands at 100 +
  // 40 * 0.5 = 120 and is 150.5 wide, which rounds to 151.
  WebViewBox points{where.x + box.x * where.points_per_pixel, where.y + box.y * where.points_per_pixel,
                    box.width * where.points_per_pixel, box.height * where.points_per_pixel};
  int x = static_cast<int>(std::lround(points.x)), y = static_cast<int>(std::lround(points.y));
  // GTK takes only sizes above zero, so an empty box becomes one point wide and high.
  int w = std::max(1, static_cast<int>(std::lround(points.width)));
  int h = std::max(1, static_cast<int>(std::lround(points.height)));
  WebViewBox rounded{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                     static_cast<float>(h)};
  // Comparing rounded values means that a shift too small to change a whole point moves nothing. A
  // hidden window is placed again even in the same box, before it is shown.
  if (!(rounded == box_) || !shown_) {
    gtk_window_move(GTK_WINDOW(window_), x, y);
    // The size request is a lower bound for the window, so it must change before the resize; an
    // older, larger request would keep the window from shrinking.
    gtk_widget_set_size_request(window_, w, h);
    gtk_window_resize(GTK_WINDOW(window_), w, h);
    box_ = rounded;
  }
  if (alpha != alpha_) {
    gtk_widget_set_opacity(window_, alpha);
    alpha_ = alpha;
  }
  if (!shown_) {
    // Shown last, so the window appears with its place, size and opacity already set.
    gtk_widget_show(window_);
    shown_ = true;
  }
}

// Makes WebKit's asynchronous call a waiting one by turning the main context until the callback
// has run. Other signals are handled during the wait, so the sink can be called before this
// returns. No value always comes with `error` set.
std::optional<std::string> WebKitView::RunScript(const std::string& script, std::string& error) {
  // Shared with the callback, which can still run after the time-out has made this function
  // return.
  auto result = std::make_shared<ScriptResult>();
  struct Call {
    std::shared_ptr<ScriptResult> result;
  };
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* res, gpointer data) {
        // Takes back the Call allocated below, so it is freed whichever way the script ends.
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* err = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), res, &err);
        if (value) {
          char* text = jsc_value_to_string(value);
          call->result->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        } else {
          call->result->error = err ? err->message : "the script failed";
          if (err) g_error_free(err);
        }
        call->result->done = true;
      },
      new Call{result});
  if (!browser_.WaitFor([&] { return result->done; }, kScriptSeconds)) {
    error = "the page did not answer within " + std::to_string(static_cast<int>(kScriptSeconds)) + " s";
    return std::nullopt;
  }
  if (!result->text) error = "the page's script failed: " + result->error;
  return result->text;
}

// Asks the page for its description as JSON text. Only an answer that is no JSON object fails;
// links, forms, fields and buttons of an unexpected kind are left out one by one.
std::optional<WebPageInfo> WebKitView::Describe(std::string& error) {
  auto text = RunScript(kDescribeScript, error);
  if (!text) return std::nullopt;
  auto doc = JsonDocument::Parse(*text);
  if (!doc || !doc->root().isObject()) {
    error = "the page's description cannot be read";
    return std::nullopt;
  }
  const JsonValue page = doc->root();
  WebPageInfo info;
  info.url = StringField(page, "url");
  info.title = StringField(page, "title");
  info.text = StringField(page, "text");
  for (const JsonValue& link : ArrayField(page, "links"))
    if (auto t = link.StringValue()) info.links.emplace_back(*t);
  for (const JsonValue& f : ArrayField(page, "forms")) {
    if (!f.isObject()) continue;
    WebPageForm form{StringField(f, "action"), StringField(f, "method"), {}, {}};
    for (const JsonValue& field : ArrayField(f, "fields"))
      if (field.isObject())
        form.fields.push_back({StringField(field, "name"), StringField(field, "type"), StringField(field, "value")});
    for (const JsonValue& b : ArrayField(f, "buttons"))
      if (auto t = b.StringValue()) form.buttons.emplace_back(*t);
    info.forms.push_back(std::move(form));
  }
  return info;
}

bool WebKitView::FollowLink(const std::string& text, std::string& error) {
  // The text Say "hi" becomes the argument "Say \"hi\"", so quotes in it cannot end the literal
  // and the page's engine reads it as data.
  std::string script = std::string("(") + kFollowScript + ")(" + ScriptString(text) + ")";
  auto answer = RunScript(script, error);
  if (!answer) return false;
  // The script answers with an empty text on success and with its reason otherwise, which is
  // passed on unchanged.
  if (!answer->empty()) {
    error = *answer;
    return false;
  }
  // Means that the link was clicked; whether a page then loads is reported through the sink.
  return true;
}

bool WebKitView::SubmitForm(const std::map<std::string, std::string>& fields,
                            const std::string& button, std::string& error) {
  // Builds an object literal: user=ann and pin=1 give {"pin":"1","user":"ann"}, in the map's key
  // order. While only the brace is there the size is 1, so the first pair gets no comma.
  std::string values = "{";
  for (const auto& [name, value] : fields)
    values += (values.size() > 1 ? "," : "") + ScriptString(name) + ":" + ScriptString(value);
  values += "}";
  std::string script = std::string("(") + kSubmitScript + ")(" + values + ", " + ScriptString(button) + ")";
  auto answer = RunScript(script, error);
  if (!answer) return false;
  if (!answer->empty()) {
    error = *answer;
    return false;
  }
  // Means that the form was asked to submit; the page that answers is reported through the sink.
  return true;
}

}  // namespace

// The environment variable must be set before GTK starts, which reads it then; the last argument,
// FALSE, keeps a value that is already there.
std::unique_ptr<WebKitBrowser> WebKitBrowser::Start(const WebViewHostWindow& host, Logger& log,
                                                    std::string& error) {
  // No accessibility bus on this kind of machine; GTK would warn without it.
  g_setenv("NO_AT_BRIDGE", "1", FALSE);
  // gtk_init would end the process without a display; this form returns, so the caller can go on
  // headless.
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "GTK cannot open the display";
    return nullptr;
  }
  // The constructor is private, which rules out make_unique.
  std::unique_ptr<WebKitBrowser> browser(new WebKitBrowser(host, log));
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The manager belongs to the context and is not released here.
  WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context);
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  // Hands over the reference that the destructor releases.
  browser->context_ = context;
  return browser;
}

WebKitBrowser::~WebKitBrowser() {
  if (context_) g_object_unref(static_cast<WebKitWebContext*>(context_));
  // One more turn, for any clean-up that the release has queued.
  Poll();
}

std::unique_ptr<WebViewBackend> WebKitBrowser::CreateView(WebViewBackendSink& sink) {
  return std::make_unique<WebKitView>(*this, sink);
}

void WebKitBrowser::ClearCookies() {
  auto* context = static_cast<WebKitWebContext*>(context_);
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
  // A time span of 0 takes cookies of any age. The call only starts the clearing, which goes on as
  // the main context turns; without a callback, nothing tells when it is done.
  webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr, nullptr, nullptr);
}

void WebKitBrowser::Poll(int wait_ms) {
  if (wait_ms > 0 && !g_main_context_pending(nullptr)) {
    // One blocking turn, woken by the browser or by the time-out.
    auto* timeout = g_timeout_source_new(static_cast<guint>(wait_ms));
    g_source_set_callback(timeout, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timeout, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    // If something else ended the wait, the timer is still attached and would fire in a later
    // frame. If it has fired, it is already removed and this does nothing.
    g_source_destroy(timeout);
    g_source_unref(timeout);
  }
  // Bounded: a busy page cannot keep the frame from going on.
  for (int i = 0; i < 200 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

bool WebKitBrowser::WaitFor(const std::function<bool()>& done, double seconds) {
  // The clock counts microseconds, so 5 seconds add 5000000; being monotonic, it ignores changes
  // to the system time.
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  // The condition is tested before the clock, so one that already holds succeeds even with no time
  // left.
  while (!done()) {
    if (g_get_monotonic_time() >= end) return false;
    // A turn that does not block keeps the deadline in view; the half millisecond of sleep when
    // idle keeps the loop from using a whole processor core.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
  return true;
}

}  // namespace platform
