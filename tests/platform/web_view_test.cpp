// The web view component on the headless browser, against a real HTTP
// server on 127.0.0.1, on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/driver/ui_driver.h"
#include "platform/ui/widgets.h"
#include "platform/webview/headless_web_view.h"
#include "platform/webview/web_view.h"
#include "platform/driver/web_view_commands.h"
#include "platform/webview/web_view_system.h"
#include "server/certificates.h"
#include "test_http_server.h"
#include "test_support.h"

using platform::WebView;
using platform::WebViewMessage;
using platform::WebViewTransitionEdge;
using testing_support::TestHttpServer;

namespace {

// Drives web view components through a fixture whose server has a route for each kind of answer:
// pages, messages, redirects, error statuses, forms, cookies, refreshes and oversized documents.
// SetUp registers the routes, starts the server and makes a view whose callbacks append to
// `finished`, `failed` and `messages`, which the tests then compare. Loads and followed links
// report their outcome during an engine step, so Open and Follow step once after acting; a test
// that calls Load, GoBack or SubmitForm directly has to step by itself. Where it matters that
// nothing was fetched, tests compare the server's request count before and after.
std::string Html(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = http.server();
    s.Get("/page", [](const httplib::Request&, httplib::Response& r) {
      // The message link is written with &amp; because it sits in an HTML attribute; the page's
      // parser turns it into a plain &, which is what the raw message is expected to hold. The
      // percent escapes are left for the message parser.
      r.set_content(Html("Page", "<p>First page</p><a href=\"/second\">Second</a>"
                                 "<a href=\"webbly://signin?login=a%20b&amp;password=p%26w&amp;token=YWJj%2BZA%3D%3D\">Send</a>"
                                 "<a href=\"webbly://close\">Close</a>"
                                 "<a href=\"ftp://127.0.0.1/file\">Ftp</a>"
                                 "<a href=\"javascript:alert(1)\">Script</a>"
                                 "<a href=\"file:///etc/passwd\">File</a>"),
                    "text/html");
    });
    // The link "page" is relative, so following it from /second has to resolve to /page on the
    // same server.
    s.Get("/second", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(Html("Second", "<p>Second page</p><a href=\"page\">First</a>"), "text/html");
    });
    // The target is no web address, so the redirect has to be caught before anything tries to
    // fetch it.
    s.Get("/redirect-message", [](const httplib::Request&, httplib::Response& r) {
      r.set_redirect("webbly://signin?token=from%20redirect", 302);
    });
    s.Get("/redirect-page", [](const httplib::Request&, httplib::Response& r) {
      r.set_redirect("/second", 303);
    });
    // Redirects to itself without end, so a load stops here when the view gives up counting
    // redirects.
    s.Get("/loop", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/loop", 302); });
    s.Get("/redirect-ftp", [](const httplib::Request&, httplib::Response& r) {
      r.set_redirect("ftp://127.0.0.1/x", 302);
    });
    // The digits in the path become the answer's status: /status/404 answers 404. It still carries
    // a readable HTML body, so a failure reported for it comes from the status and not from an
    // empty answer.
    s.Get(R"(/status/(\d+))", [](const httplib::Request& q, httplib::Response& r) {
      r.status = std::stoi(q.matches[1]);
      r.set_content(Html("Status", "<p>an error page</p>"), "text/html");
    });
    // Two forms, told apart by their field names: `q` belongs to the GET form, `login` and
    // `password` to the POST form. The second also has a hidden field, a required field, a
    // checkbox without a value and two buttons that share the name `go`, each of which affects
    // what is sent.
    s.Get("/form", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(Html("Form",
                         "<form action=\"/echo\"><input name=\"q\" value=\"first form\"></form>"
                         "<form method=\"post\" action=\"/echo\">"
                         "<input type=\"hidden\" name=\"nonce\" value=\"n 1\">"
                         "<input name=\"login\" required><input name=\"password\" type=\"password\">"
                         "<input type=\"checkbox\" name=\"remember\">"
                         "<button name=\"go\" value=\"in\">Sign in</button>"
                         "<button name=\"go\" value=\"up\">Sign up</button></form>"),
                    "text/html");
    });
    auto echo = [](const httplib::Request& q, httplib::Response& r) {
      // Shows the sent data still encoded, so a test can compare the exact escapes: the body for
      // POST, the part after '?' for GET. With no '?' in the target, find gives npos, adding 1
      // wraps to 0 and the whole target is shown.
      std::string seen = q.method + " " + (q.method == "POST" ? q.body : q.target.substr(q.target.find('?') + 1));
      r.set_content(Html("Echo", "<p id=\"seen\"></p>" + seen), "text/html");
    };
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Get("/set-cookie", [](const httplib::Request&, httplib::Response& r) {
      r.set_header("Set-Cookie", "visit=abc; Path=/");
      r.set_content(Html("Cookie", "<p>set</p>"), "text/html");
    });
    s.Get("/show-cookie", [](const httplib::Request& q, httplib::Response& r) {
      // A missing Cookie header reads as an empty string, so a request without cookies is answered
      // with exactly "cookie=".
      r.set_content(Html("Cookie", "<p>cookie=" + q.get_header_value("Cookie") + "</p>"), "text/html");
    });
    s.Get("/refresh", [](const httplib::Request&, httplib::Response& r) {
      // The content attribute means: wait 2 seconds, then go to /second.
      r.set_content("<html><head><meta http-equiv=\"refresh\" content=\"2; url=/second\"><title>Wait</title></head></html>",
                    "text/html");
    });
    s.Get("/huge", [](const httplib::Request&, httplib::Response& r) {
      // 17 MiB, that is 17,825,792 bytes, of plain filler, which the view is expected to refuse
      // for its size.
      r.set_content(std::string(17u << 20, 'x'), "text/html");
    });
    s.Get("/deep", [](const httplib::Request&, httplib::Response& r) {
      std::string deep;
      // The tags are never closed, so each div nests in the one before, 20000 levels down. The
      // text is just 100,000 bytes, far smaller than /huge, so it is the depth that makes this
      // page fail.
      for (int i = 0; i < 20000; ++i) deep += "<div>";
      r.set_content(deep, "text/html");
    });
    http.Start();
    view = MakeView();
  }

  // Each call makes a new object with its own view, but the callbacks of all of them write to the
  // same three vectors. A test with a second view therefore finds both views' reports mixed in
  // order of arrival.
  WebView* MakeView(const std::string& name = "WebView") {
    platform::GameObject* o = engine->CreateObject(name);
    auto* v = o->AddComponent<WebView>();
    v->messageSchemes = {"webbly"};
    // An entry reads as status, space, address, for example "200 " followed by the page's full
    // address.
    v->onPageFinished.Add([this](WebView&, int status, const std::string& url) {
      finished.push_back(std::to_string(status) + " " + url);
    });
    v->onPageFailed.Add([this](WebView&, const std::string& url, const std::string& reason) {
      failed.push_back(url + " | " + reason);
    });
    v->onMessage.Add([this](WebView&, const WebViewMessage& m) { messages.push_back(m); });
    return v;
  }

  // Loads and lets the frame that reports it pass.
  void Open(const std::string& path) {
    view->Load(http.Url(path));
    engine->Step();
  }
  // A failed ASSERT here leaves this helper but not the calling test: the step is skipped, the
  // failure is recorded and the test goes on.
  void Follow(const std::string& text) {
    std::string error;
    ASSERT_TRUE(view->FollowLink(text, error)) << error;
    engine->Step();
  }
  std::string Text() {
    std::string error;
    auto page = view->Describe(error);
    // When there is no page to describe, the reason comes back in brackets, so a failed comparison
    // prints it instead of the test reading an empty result.
    return page ? page->text : "(" + error + ")";
  }

  testing_support::TestEngine engine;
  TestHttpServer http;
  // A plain pointer that does not keep the component alive. Once the view has been closed and the
  // frame has ended it must not be used; the close test watches it through a WeakRef for that
  // reason.
  WebView* view = nullptr;
  std::vector<std::string> finished;
  std::vector<std::string> failed;
  std::vector<WebViewMessage> messages;
};

TEST_F(WebViewTest, WithoutAWindowTheHeadlessBrowserIsChosen) {
  EXPECT_EQ(engine->webViews().kind(), platform::WebViewSystem::Kind::kHeadless);
  EXPECT_EQ(engine->webViews().desktopUnavailableReason(), "the app has no window");
}

TEST_F(WebViewTest, APageLoadsReportsItsFinishAndReadsAsText) {
  Open("/page");
  // Comparing the whole vector also proves that the load was reported once, not twice.
  ASSERT_EQ(finished, std::vector<std::string>{"200 " + http.Url("/page")});
  EXPECT_EQ(view->url(), http.Url("/page"));
  std::string error;
  auto page = view->Describe(error);
  ASSERT_TRUE(page) << error;
  EXPECT_EQ(page->title, "Page");
  EXPECT_EQ(page->text.substr(0, 10), "First page");
  // Links are listed in page order, and "Second" is the first one on /page.
  EXPECT_EQ(page->links.front(), "Second");
  EXPECT_TRUE(failed.empty());
}

TEST_F(WebViewTest, MessagesAreReportedInPartsAndNeverLoaded) {
  Open("/page");
  // Taken after the page has loaded, so any increase would come from following the message link.
  int requests = http.requests();
  Follow("Send");
  ASSERT_EQ(messages.size(), 1u);
  const WebViewMessage& m = messages[0];
  EXPECT_EQ(m.rawMessage, "webbly://signin?login=a%20b&password=p%26w&token=YWJj%2BZA%3D%3D");
  EXPECT_EQ(m.scheme, "webbly");
  EXPECT_EQ(m.path, "signin");
  // Arguments are split at & and = first and unescaped afterwards. Unescaping first would turn
  // p%26w into p&w and cut the password in two. In the token, %2B becomes a real plus sign and
  // must not end up as a space.
  EXPECT_EQ(m.args.at("login"), "a b");
  EXPECT_EQ(m.args.at("password"), "p&w");
  EXPECT_EQ(m.args.at("token"), "YWJj+ZA==");
  EXPECT_EQ(m.sender, http.Url("/page"));
  EXPECT_EQ(http.requests(), requests);  // nothing was fetched for it
  EXPECT_EQ(view->url(), http.Url("/page"));  // and the page stays
  Follow("Close");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].path, "close");
  EXPECT_TRUE(messages[1].args.empty());
  // A message the app loads itself has no page behind it.
  view->Load("webbly://back");
  engine->Step();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2].sender, "");
}

TEST_F(WebViewTest, ARedirectToTheMessageSchemeIsAMessageAndOtherRedirectsAreFollowed) {
  Open("/page");
  Open("/redirect-message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].args.at("token"), "from redirect");
  EXPECT_EQ(messages[0].sender, http.Url("/page"));  // the page shown when it came
  // The one finish is that of /page: a redirect that turned into a message reports no finished
  // page.
  EXPECT_EQ(finished.size(), 1u);
  Open("/redirect-page");
  // The address reported is the one the redirect led to, not the one that was asked for.
  EXPECT_EQ(finished.back(), "200 " + http.Url("/second"));
  EXPECT_EQ(view->url(), http.Url("/second"));
}

TEST_F(WebViewTest, OnlyHttpAndHttpsLoadOtherSchemesAreRefusedAndLogged) {
  Open("/page");
  int requests = http.requests();
  for (const char* link : {"Ftp", "Script", "File"}) {
    std::string error;
    // FollowLink succeeds because the link exists on the page; that its scheme is refused shows in
    // the log and in the unchanged request count.
    ASSERT_TRUE(view->FollowLink(link, error)) << error;
    engine->Step();
  }
  EXPECT_EQ(http.requests(), requests);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(view->url(), http.Url("/page"));
  for (const char* scheme : {"\"ftp\"", "\"javascript\"", "\"file\""})
    EXPECT_TRUE(engine.Logged(platform::LogType::Warning, scheme)) << scheme;
  // The scheme is logged, never the rest of the address.
  EXPECT_FALSE(engine.Logged("/etc/passwd"));
  // The browser's own empty page is no address to refuse.
  view->Load("about:blank");
  engine->Step();
  EXPECT_EQ(finished.back(), "200 about:blank");
  // A refused load asked by the app ends in a failure, not in silence.
  view->Load("file:///etc/passwd");
  engine->Step();
  // One failure in all: the three refused links above added none, so a refused link leaves the
  // page as it is, while a refused Load is reported to the app.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("only http and https"), std::string::npos);
}

TEST_F(WebViewTest, PagesThatCannotLoadAreReportedAsFailuresWithTheirReason) {
  // Starting and stopping a server yields a port where something listened a moment ago and nothing
  // does now, so the connection is refused.
  TestHttpServer closed;
  int closed_port = closed.Start();
  closed.Stop();
  std::string cert_error;
  ASSERT_TRUE(sculptora::shop::EnsureLocalCertificates(engine.dataDir() / "tls", cert_error)) << cert_error;
  auto certs = sculptora::shop::CertificatePaths(engine.dataDir() / "tls");
  // Serves with the locally made certificate, which the view is expected to reject, so /x must
  // fail before its content is shown.
  TestHttpServer tls(certs.server_cert.string(), certs.server_key.string());
  tls.server().Get("/x", [](const httplib::Request&, httplib::Response& r) { r.set_content("x", "text/html"); });
  tls.Start();
  // `reason` is a part of the failure text, not the whole of it. "onnect" leaves out the first
  // letter, so the message may begin with it in either case.
  struct Case {
    std::string address;
    std::string reason;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/x", "onnect"},
      {http.Url("/status/404"), "404"},
      {http.Url("/status/500"), "500"},
      {tls.Url("/x"), "certificate"},
      {http.Url("/loop"), "redirects more than"},
      {http.Url("/redirect-ftp"), "not an http or https page"},
      {http.Url("/deep"), "deep"},
      {http.Url("/huge"), "limit"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the one failure counted below belongs to this address and not to
    // an earlier one.
    failed.clear();
    finished.clear();
    view->Load(c.address);
    engine->Step();
    ASSERT_EQ(failed.size(), 1u) << c.address;
    EXPECT_NE(failed[0].find(c.reason), std::string::npos) << failed[0];
    EXPECT_TRUE(finished.empty()) << c.address;
  }
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "could not be loaded"));
}

TEST_F(WebViewTest, FormsAreSubmittedAsABrowserSendsThem) {
  // The field names pick the form, and an empty `button` means the form's first one, hence go=in
  // in the second case. Text is sent form-encoded: "a b&c" becomes a+b%26c. In the third case the
  // password not given is sent empty and the ticked checkbox sends "on", the HTML default, rather
  // than the "yes" passed in; in the second it is unticked and left out.
  struct Case {
    std::map<std::string, std::string> fields;
    std::string button;
    std::string seen;
  } cases[] = {
      {{{"q", "a b&c"}}, "", "GET q=a+b%26c"},
      {{{"login", "guest"}, {"password", "p w&x"}}, "",
       "POST nonce=n+1&login=guest&password=p+w%26x&go=in"},
      {{{"login", "guest"}, {"remember", "yes"}}, "Sign up",
       "POST nonce=n+1&login=guest&password=&remember=on&go=up"},
  };
  for (const Case& c : cases) {
    // Submitting leaves the form for the echo page, so each case has to open it again.
    Open("/form");
    std::string error;
    ASSERT_TRUE(view->SubmitForm(c.fields, c.button, error)) << error;
    engine->Step();
    EXPECT_EQ(Text(), c.seen);
  }
  Open("/form");
  std::string error;
  EXPECT_FALSE(view->SubmitForm({{"password", "x"}}, "", error));  // "login" is required
  EXPECT_NE(error.find("\"login\" is required"), std::string::npos);
  // A refused submission loads nothing, so these calls all work on the same open form, with no
  // step between them.
  EXPECT_FALSE(view->SubmitForm({{"nobody", "x"}}, "", error));
  EXPECT_NE(error.find("no form holds the fields nobody"), std::string::npos);
  EXPECT_FALSE(view->SubmitForm({{"login", "x"}}, "Sign sideways", error));
  EXPECT_FALSE(view->FollowLink("No such link", error));
  EXPECT_EQ(error, "no link reads \"No such link\"");
}

TEST_F(WebViewTest, TheHistoryGoesBackPageByPage) {
  EXPECT_FALSE(view->CanGoBack());
  Open("/page");
  EXPECT_FALSE(view->CanGoBack());
  Follow("Second");
  EXPECT_TRUE(view->CanGoBack());
  // The history is now /page, /second, /page. The second visit to /page is an entry of its own, so
  // going back first shows /second, then the first /page, and then there is nothing before it.
  Follow("First");
  view->GoBack();
  engine->Step();
  EXPECT_EQ(view->url(), http.Url("/second"));
  view->GoBack();
  engine->Step();
  EXPECT_EQ(view->url(), http.Url("/page"));
  EXPECT_FALSE(view->CanGoBack());
}

TEST_F(WebViewTest, ViewsShareACookieStoreOfTheirOwnThatClearingEmpties) {
  Open("/set-cookie");
  WebView* second = MakeView("Second");
  second->Load(http.Url("/show-cookie"));
  engine->Step();
  std::string error;
  // "cookie=" is the page's own text; what follows is the header the second view sent, a cookie
  // that the first view received.
  EXPECT_EQ(second->Describe(error)->text, "cookie=visit=abc");
  // The app's own web client never sees the pages' cookies.
  auto request = engine->web().Get(http.Url("/show-cookie"));
  engine->web().Send(request);
  while (!request->isDone()) engine->web().Poll(5);
  EXPECT_EQ(request->text().find("visit"), std::string::npos);
  // Clearing does not touch the page already shown, so the view has to reload before the server
  // can show that no cookie is sent.
  engine->webViews().ClearCookies();
  second->Reload();
  engine->Step();
  EXPECT_EQ(second->Describe(error)->text, "cookie=");
}

TEST_F(WebViewTest, AMetaRefreshIsFollowedAfterItsDelayOnTheEngineClock) {
  Open("/refresh");
  // 1.9 seconds stays short of the 2 second delay; the further 0.2 makes 2.1 and passes it.
  engine->RunFor(1.9);
  EXPECT_EQ(view->url(), http.Url("/refresh"));
  engine->RunFor(0.2);
  EXPECT_EQ(view->url(), http.Url("/second"));
}

TEST_F(WebViewTest, APageThatRefreshesItselfAtOnceLoadsOncePerFrame) {
  http.server().Get("/again", [](const httplib::Request&, httplib::Response& r) {
    // No address is given, so the page refreshes to itself, with a delay of 0. If such a refresh
    // were followed within the same frame, the loading would never end.
    r.set_content("<meta http-equiv=\"refresh\" content=\"0\"><title>Again</title>", "text/html");
  });
  Open("/again");
  int before = http.requests();
  engine->RunFrames(10);
  // Ten frames allow at most ten loads. The lower bound of nine shows that the refreshing goes on,
  // with one frame to spare at the edge of the count.
  EXPECT_LE(http.requests() - before, 10);
  EXPECT_GE(http.requests() - before, 9);
}

TEST_F(WebViewTest, ShowSlidesAndFadesOverTheReferenceRectangleOrTheFrame) {
  view->frame = {100, 200, 300, 400};
  engine->Step();
  EXPECT_FALSE(view->visible());
  view->Show(true, WebViewTransitionEdge::kLeft, 0.5f);
  engine->RunFor(0.25);
  // Half of the 0.5 seconds has passed. The wide bounds ask for a value clearly between hidden and
  // shown without fixing the exact curve or frame.
  EXPECT_GT(view->currentAlpha(), 0.2f);
  EXPECT_LT(view->currentAlpha(), 0.8f);
  EXPECT_LT(view->currentBox().x, 100);
  // At x = -300 a box 300 wide lies just beyond the left edge, so midway it must be between there
  // and its resting place at 100.
  EXPECT_GT(view->currentBox().x, -300);
  engine->RunFor(0.3);
  EXPECT_EQ(view->currentBox(), (platform::WebViewBox{100, 200, 300, 400}));
  EXPECT_FLOAT_EQ(view->currentAlpha(), 1);
  // With a reference rectangle the frame is not used: the top half of the
  // 1080 x 1920 screen, from the top-left corner.
  platform::GameObject* canvas = engine->CreateObject("Canvas");
  canvas->AddComponent<platform::Canvas>();
  canvas->AddComponent<platform::RectTransform>()->Stretch();
  platform::GameObject* area = engine->CreateObject("Area", canvas);
  auto* rect = area->AddComponent<platform::RectTransform>();
  // Anchors count from the bottom, so 0.5 to 1 is the upper half. The view's box counts from the
  // top, which makes it y = 0 with a height of 960, half of 1920. The zero sizeDelta keeps the
  // rectangle exactly on its anchors.
  rect->anchorMin = {0, 0.5f};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  view->referenceRectTransform = rect;
  engine->Step();
  EXPECT_EQ(view->currentBox(), (platform::WebViewBox{0, 0, 1080, 960}));
  // No fade and no edge: at once, whatever the duration.
  view->Hide(false, WebViewTransitionEdge::kNone, 0.4f);
  // Checked before any step as well as after one: hiding without a transition must not wait for a
  // frame.
  EXPECT_FALSE(view->visible());
  engine->Step();
  EXPECT_FALSE(view->visible());
}

TEST_F(WebViewTest, TheCloseQuestionDecidesWhetherTheOwnControlsClose) {
  std::vector<bool> answers = {true, false};
  int asked = 0;
  // Closing needs a yes from all handlers. This one says yes and counts how often it is asked; the
  // second one says no until it is removed by the id that Add returned.
  view->onShouldClose.Add([&](WebView&) {
    ++asked;
    return answers[0];
  });
  int second = view->onShouldClose.Add([&](WebView&) { return answers[1]; });
  platform::WeakRef<WebView> ref(view);
  EXPECT_FALSE(view->CloseByOwnControls());  // one handler says no
  engine->Step();
  EXPECT_TRUE(ref);
  view->onShouldClose.Remove(second);
  EXPECT_TRUE(view->CloseByOwnControls());
  EXPECT_TRUE(ref);  // still present until the frame ends
  engine->Step();
  EXPECT_FALSE(ref);
  // Once for each of the two attempts.
  EXPECT_EQ(asked, 2);
}

TEST_F(WebViewTest, TheDriverReadsFollowsSubmitsAndClosesThePage) {
  platform::UiDriver driver(*engine);
  platform::AddWebViewCommands(driver, *engine);
  using Json = platform::UiDriver::Json;
  // The answer is taken before the step, so "ok" on a submit or follow means that it was accepted.
  // The step then lets the load or close happen, and the next command sees its result.
  auto ask = [&](const Json& command) {
    Json answer = Json::parse(driver.Handle(command.dump()));
    engine->Step();
    return answer;
  };
  Open("/form");
  Json page = ask({{"cmd", "web"}});
  EXPECT_EQ(page["ok"], true);
  EXPECT_EQ(page["open"], true);
  // Open and visible are separate: the view exists and has a page, but Show was never called.
  EXPECT_EQ(page["visible"], false);
  EXPECT_EQ(page["title"], "Form");
  EXPECT_EQ(page["url"], http.Url("/form"));
  EXPECT_EQ(page["forms"][1]["buttons"], Json::array({"Sign in", "Sign up"}));
  Json submit = ask({{"cmd", "web_submit"}, {"fields", {{"login", "guest"}, {"password", "hunter2"}}},
                     {"button", "Sign in"}});
  EXPECT_EQ(submit["ok"], true) << submit.dump();
  EXPECT_EQ(ask({{"cmd", "web"}})["text"], "POST nonce=n+1&login=guest&password=hunter2&go=in");
  EXPECT_EQ(ask({{"cmd", "web_follow"}, {"text", "Nowhere"}})["ok"], false);
  // Field values have to be strings; the number 3 is refused.
  EXPECT_EQ(ask({{"cmd", "web_submit"}, {"fields", {{"login", 3}}}})["ok"], false);
  EXPECT_EQ(ask({{"cmd", "web_close"}})["closed"], true);
  // The step inside the previous ask has removed the view, so the driver now answers without one:
  // not open, with a null title, and with nothing left to close.
  Json gone = ask({{"cmd", "web"}});
  EXPECT_EQ(gone["open"], false);
  EXPECT_TRUE(gone["title"].is_null());
  EXPECT_EQ(ask({{"cmd", "web_close"}})["ok"], false);
}

TEST_F(WebViewTest, ThePasswordFieldsValueNeverReachesTheDriver) {
  http.server().Get("/filled", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(Html("Filled", "<form><input name=\"password\" type=\"password\" value=\"s3cr3t-value\"></form>"),
                  "text/html");
  });
  platform::UiDriver driver(*engine);
  platform::AddWebViewCommands(driver, *engine);
  Open("/filled");
  // Searches the raw answer text instead of a parsed field, so the value would be found under
  // whatever key it leaked.
  std::string answer = driver.Handle(R"({"cmd":"web"})");
  EXPECT_EQ(answer.find("s3cr3t-value"), std::string::npos);
  // The marker tells the driver that the field is filled without telling with what.
  EXPECT_NE(answer.find("<set>"), std::string::npos);
}

}  // namespace
