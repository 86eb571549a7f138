// The web-view controller against the real local shop server, with the
// headless web view, on the virtual clock.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iostream>

#include "account/api_controller.h"
#include "app/app.h"
#include "menus/main_menu_ui.h"
#include "menus/side_menu.h"
#include "platform/driver/ui_driver.h"
#include "platform/driver/web_view_commands.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/renderer.h"
#include "platform/render/screenshot.h"
#include "platform/resource/texture.h"
#include "platform/webview/web_address.h"
#include "platform/webview/web_view_system.h"
#include "shell/loading_canvas.h"
#include "shop_fixture.h"
#include "test_http_server.h"
#include "webpages/web_view_controller.h"
#include "webpages/webview_button_opener.h"

using platform::WebView;
using platform::WebViewMessage;
using sculptora::APIController;
using sculptora::LoadingCanvas;
using sculptora::WebViewController;
using Json = platform::UiDriver::Json;

namespace {

// An empty component that serves only as an owner for StartTask, which runs the login task.
class SignInHost : public platform::ComponentBase<SignInHost> {};

// Drives the controller in two ways: by calling its methods directly, and through the UI driver's
// JSON commands. Both act on the same engine and the same web view, so a test may mix them freely.
class WebViewControllerTest : public testing_support::ShopTest {
 protected:
  // The bare menu scene has to be in place before StartToMenu opens the menu. The driver comes
  // last, on an engine that already runs, and gets the web commands added to it.
  void SetUp() override {
    UseBareMenuScene();
    StartToMenu();
    driver = std::make_unique<platform::UiDriver>(*engine);
    platform::AddWebViewCommands(*driver, *engine);
  }

  WebViewController& pages() { return *WebViewController::Instance; }
  // Ask for the view again after each step instead of keeping the pointer: it is null once the
  // page has closed.
  WebView* view() { return pages().webView.get(); }
  bool White() { return pages().WhiteLoadingCanvas1->activeSelf(); }
  bool ErrorShown() { return pages().PageErrorPanel->activeSelf(); }
  bool HasKey(std::string_view key) { return engine->preferences().HasKey(key); }
  std::string Pref(std::string_view key) { return engine->preferences().GetString(key); }
  const sculptora::shop::DemoAccount& Guest() { return shop->demoAccounts()[0]; }

  // Sends the command as text and parses the answer, so the JSON form is exercised as well. The
  // transcript keeps both lines as they are, passwords included, so whoever prints it has to mask
  // them first.
  Json Ask(const Json& command) {
    std::string line = command.dump();
    Json answer = Json::parse(driver->Handle(line));
    transcript.push_back(line + "\n  -> " + answer.dump());
    return answer;
  }
  // Frames until the web view shows its page (or the time is up).
  bool PageShown(int frames = 120) {
    return engine.StepUntil([&] { return view() && view()->visible(); }, frames);
  }
  // The frame after the click lets the new page or the link's message take effect. A failed ASSERT
  // leaves only this helper, not the test that called it.
  void Follow(const std::string& text) {
    std::string error;
    ASSERT_TRUE(view()->FollowLink(text, error)) << error;
    engine->Step();
  }
  // Empty both when no view is open and when the view cannot describe its page, so a comparison
  // with a title fails instead of crashing.
  std::string PageTitle() {
    std::string error;
    auto page = view() ? view()->Describe(error) : std::nullopt;
    return page ? page->title : "";
  }
  // The message the sign-in page would send from the shop's own site.
  WebViewMessage SignInMessage(std::map<std::string, std::string> args) {
    WebViewMessage m;
    m.rawMessage = "webbly://signin";
    m.scheme = "webbly";
    m.path = "signin";
    m.args = std::move(args);
    // The sender decides whether the credentials are accepted; the sign-in address itself counts
    // as the shop's site.
    m.sender = pages().StartLink;
    return m;
  }
  // Looks in two places, the engine's collected log and the answer to the driver's log command,
  // since a secret could be hidden in one and still show in the other.
  void ExpectNoSecretsLogged(const std::vector<std::string>& secrets) {
    for (const auto& line : engine.log())
      for (const auto& secret : secrets)
        EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    Json log = Ask({{"cmd", "log"}});
    for (const auto& secret : secrets) EXPECT_EQ(log.dump().find(secret), std::string::npos);
  }
  size_t MenuLoads() { return menu_loads; }
  // At the end of each frame the loads completed since the last one are added if "Menu" is then
  // the active scene. Going from 3 to 4 with the menu active adds 1; with StartScene active only
  // last_loads moves on. This also catches a menu that replaces a menu, which the scene name
  // cannot show.
  void CountMenuLoads() {
    engine->AddFrameHook(platform::FrameStage::kEndOfFrame, [this] {
      size_t loads = engine->scenes().loadsCompleted();
      if (Active() == "Menu") menu_loads += loads - last_loads;
      last_loads = loads;
    });
    // Loads completed before this call, such as those of SetUp, are left out of the count.
    last_loads = engine->scenes().loadsCompleted();
  }

  std::unique_ptr<platform::UiDriver> driver;
  std::vector<std::string> transcript;
  size_t menu_loads = 0, last_loads = 0;
};

TEST_F(WebViewControllerTest, AWebSignInThroughTheFormStoresTheCredentialsThatSignInToTheShop) {
  for (bool with_on_login : {true, false}) {
    SCOPED_TRACE(with_on_login ? "with OnLogin" : "without OnLogin");
    // Clears what the first round stored, so the second round has to store its own credentials to
    // pass.
    engine->preferences().DeleteAll();
    int on_login_runs = 0;
    std::function<void()> on_login;
    if (with_on_login) on_login = [&] { ++on_login_runs; };
    pages().GoClick(on_login, false);
    EXPECT_TRUE(engine.Logged(platform::LogType::Error, "Go click False"));
    EXPECT_TRUE(White());
    ASSERT_TRUE(PageShown());
    EXPECT_EQ(view()->currentBox(), (platform::WebViewBox{0, 0, 1080, 1920}));
    EXPECT_EQ(Ask({{"cmd", "web"}})["title"], "Sign in");
    Json submitted = Ask({{"cmd", "web_submit"},
                          {"fields", {{"login", Guest().login}, {"password", Guest().password}}}});
    ASSERT_EQ(submitted["ok"], true) << submitted.dump();
    // A weak reference, because the view is destroyed while the test waits for exactly that.
    platform::WeakRef<WebView> closing(view());
    // Taken before the sign-in ends. The active scene is "Menu" already, so only a higher count
    // proves that it was loaded again.
    size_t loads_before = engine->scenes().loadsCompleted();
    // The answer, then the signed-in page's refresh to the message.
    EXPECT_TRUE(engine.StepUntil([&] { return !closing; }, 3));  // gone with the frame that ended it
    EXPECT_EQ(Pref("login"), Guest().login);
    EXPECT_EQ(Pref("password"), Guest().password);
    ASSERT_FALSE(Pref("token").empty());
    if (with_on_login) {
      // With a handler given, the controller runs it once and leaves what happens next to it;
      // without one it loads the menu itself.
      EXPECT_EQ(on_login_runs, 1);
    } else {
      EXPECT_TRUE(pages().LoadingCanvas1->activeSelf());  // LoadMenuScene
      EXPECT_TRUE(engine.StepUntil([&] { return engine->scenes().loadsCompleted() > loads_before; }, 200));
      EXPECT_EQ(Active(), "Menu");
    }

    // The token the page handed over signs in to that account.
    auto* client = engine->CreateObject("Shop client")->AddComponent<APIController>();
    auto* host = engine->CreateObject("Host")->AddComponent<SignInHost>();
    bool ok = false, done = false;
    // Login and password are empty, so the token alone has to sign in. Both callbacks set done,
    // which ends the wait on a failure too; ok tells the two apart.
    host->StartTask(client->Login([&] { ok = done = true; }, [&](std::string) { done = true; }, "", "",
                                  Pref("token")));
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(client->userInfo.username, "guest");
    // The message's address is on the list as well, because in its raw form it would carry all
    // three credentials.
    ExpectNoSecretsLogged({Guest().password, Pref("token"), "webbly://signin"});
    engine->Destroy(&client->gameObject());
    engine->Destroy(&host->gameObject());
    engine->RunFrames(2);
  }
}

TEST_F(WebViewControllerTest, BackOnTheFirstPageClosesAndOnASecondPageGoesBack) {
  // The first page has no page before it, so its Back link closes the view.
  pages().OpenTermine();
  ASSERT_TRUE(PageShown());
  Follow("← Back");
  engine->Step();
  EXPECT_FALSE(view());

  pages().OpenProfile();
  ASSERT_TRUE(PageShown());
  // Opened while the profile is still showing, so it becomes the second page of the same view and
  // Back has somewhere to go.
  pages().OpenStore();
  engine->Step();
  EXPECT_EQ(PageTitle(), "Gift cards");
  Follow("← Back");
  engine->Step();
  ASSERT_TRUE(view());
  EXPECT_EQ(PageTitle(), "My account");
  Follow("Close");
  engine->Step();
  EXPECT_FALSE(view());
  EXPECT_TRUE(engine.Logged("ExitSubscription = False"));
  EXPECT_TRUE(engine.Logged("TOKEN = False"));
}

// The three values are stored together or not at all. With "token" missing, for example, the login
// and password that did arrive must not be kept either, yet the sign-in counts as over: its
// handler runs once and the view closes.
TEST_F(WebViewControllerTest, ASignInMessageLackingAnArgumentStoresNothingButEndsTheSignIn) {
  for (const char* missing : {"login", "password", "token"}) {
    SCOPED_TRACE(missing);
    int chain_runs = 0;
    pages().GoClick([&] { ++chain_runs; }, false);
    ASSERT_TRUE(PageShown());
    std::map<std::string, std::string> args{{"login", "mara"}, {"password", "pw"}, {"token", "dG9rZW4="}};
    args.erase(missing);
    // Handed straight to the view, since the shop's own page would not send an incomplete message.
    view()->ReceiveMessage(SignInMessage(args));
    engine->Step();
    EXPECT_EQ(chain_runs, 1);
    EXPECT_FALSE(view());
    for (const char* key : {"login", "password", "token"}) EXPECT_FALSE(HasKey(key)) << key;
  }
  // All three from the shop's site are stored.
  pages().GoClick(nullptr, false);
  // The control case: the same message with nothing missing is stored, so the rounds above failed
  // for the missing argument and not for the sender or the form of the message.
  ASSERT_TRUE(PageShown());
  view()->ReceiveMessage(SignInMessage({{"login", "mara"}, {"password", "pw"}, {"token", "dG9rZW4="}}));
  engine->Step();
  EXPECT_EQ(Pref("login"), "mara");
  EXPECT_EQ(Pref("token"), "dG9rZW4=");
}

TEST_F(WebViewControllerTest, AMessageFromAPageOfAnotherOriginStoresNothing) {
  testing_support::TestHttpServer elsewhere;
  elsewhere.server().Get("/page", [](const httplib::Request&, httplib::Response& r) {
    // The link has the same form as the shop's sign-in message and carries all three arguments, so
    // only the page's origin can be the reason to turn it down. In the HTML the separators are
    // written as entities, which the view reads as plain ampersands.
    r.set_content("<html><head><title>Elsewhere</title></head><body>"
                  "<a href=\"webbly://signin?login=intruder-login&amp;password=intruder-pass&amp;token=aW50cnVkZXI=\">Go</a>"
                  "</body></html>",
                  "text/html");
  });
  elsewhere.Start();
  int chain_runs = 0;
  pages().GoClick([&] { ++chain_runs; }, false);
  ASSERT_TRUE(PageShown());
  // Loaded into the sign-in view itself, so the controller's handlers are attached and do receive
  // the message.
  view()->Load(elsewhere.Url("/page"));
  engine->Step();
  ASSERT_EQ(PageTitle(), "Elsewhere");
  Follow("Go");
  EXPECT_EQ(chain_runs, 1);  // the sign-in still ends
  EXPECT_FALSE(HasKey("login"));
  EXPECT_FALSE(HasKey("token"));
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "outside the shop's site"));
  // The warning may say that a message was turned down, but must not repeat what it carried.
  ExpectNoSecretsLogged({"intruder-login", "intruder-pass", "aW50cnVkZXI="});
}

// Two paths lead to the menu here: the close message loads it because ExitSubscription is set and
// no token is stored, and the sign-in that ends without a handler loads it once more.
TEST_F(WebViewControllerTest, AfterAResetClosingTheSignInPageWithoutSigningInLoadsTheMenuTwice) {
  CountMenuLoads();
  LoadingCanvas::Instance->LoadScene("StartScene", true);
  ASSERT_TRUE(PageShown(300));
  EXPECT_EQ(Active(), "StartScene");
  EXPECT_EQ(PageTitle(), "Sign in");
  EXPECT_TRUE(pages().ExitSubscription);
  Follow("Go on without one");  // webbly://close
  EXPECT_FALSE(pages().ExitSubscription);
  // Long enough for both delayed loads to finish, so a third one would be counted too.
  engine->RunFor(4);
  EXPECT_EQ(Active(), "Menu");
  EXPECT_EQ(MenuLoads(), 2u);
  EXPECT_FALSE(view());
}

TEST_F(WebViewControllerTest, AfterAResetWithATokenStoredTheCloseLoadsNoMenuOfItsOwn) {
  CountMenuLoads();
  LoadingCanvas::Instance->LoadScene("StartScene", true);
  ASSERT_TRUE(PageShown(300));
  // Stored directly and not through the page, so the close has to look for a token at the moment
  // it happens. This is the one thing that differs from the test before.
  engine->preferences().SetString("token", Guest().token);
  Follow("Close");
  engine->RunFor(4);
  EXPECT_FALSE(view());
  // The close does not load the menu (ExitSubscription stays); the sign-in
  // ends without OnLogin, which opens the menu once.
  EXPECT_TRUE(pages().ExitSubscription);
  EXPECT_EQ(MenuLoads(), 1u);
}

TEST_F(WebViewControllerTest, PagesThatNeedATokenDoNothingWithoutOne) {
  struct Case {
    const char* name;
    std::function<void()> open;
    const char* path;
  } cases[] = {
      {"ContactUs", [&] { pages().ContactUs(); }, "/kontakt"},
      {"OpenOrders", [&] { pages().OpenOrders(); }, "/my-account/orders/"},
      {"UpdateModel", [&] { pages().UpdateModel("10571"); }, "/product/10571"},
  };
  // First pass, with no token: neither a view nor the overlay may appear, and the server must not
  // see a request.
  for (const Case& c : cases) {
    c.open();
    engine->RunFrames(3);
    EXPECT_FALSE(view()) << c.name;
    EXPECT_FALSE(White()) << c.name;
    EXPECT_EQ(shop->RequestCount(c.path), 0) << c.name;
  }
  engine->preferences().SetString("token", Guest().token);
  // Second pass over the same cases. The view stays open from the first case on, so for the later
  // ones only the request count proves that their page was opened. A count of 1 also confirms that
  // the first pass sent nothing.
  for (const Case& c : cases) {
    c.open();
    engine->RunFrames(3);
    EXPECT_TRUE(view()) << c.name;
    EXPECT_EQ(shop->RequestCount(c.path), 1) << c.name;
  }
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, shop->baseUrl() + "/product/10571"));
}

TEST_F(WebViewControllerTest, PagesInARowReuseTheViewAndEachReportRunsEveryHandlerSoFar) {
  pages().OpenTermine();
  EXPECT_TRUE(White());
  ASSERT_TRUE(PageShown());
  // The object's address is kept to show later that the next page uses the same view and not a new
  // one that looks alike.
  platform::GameObject* first = &view()->gameObject();
  EXPECT_EQ(view()->onPageFinished.size(), 1u);
  // The two runs stand on either side of the delay: 1.4 s is just before its end, and 1.4 + 0.2 =
  // 1.6 s just after it.
  engine->RunFor(1.4);
  EXPECT_TRUE(White());
  engine->RunFor(0.2);
  EXPECT_FALSE(White());  // 1.5 s after the page finished

  // Counted once the first page's delay is over, so that only tasks started by the next page make
  // the difference.
  size_t tasks = pages().taskCount();
  pages().OpenStore();
  EXPECT_FALSE(White());  // only the first page shows the overlay
  engine->Step();
  EXPECT_EQ(&view()->gameObject(), first);
  // Each opened page adds a finish handler and the earlier ones stay, so the second page's report
  // runs two handlers and the third page's three.
  EXPECT_EQ(view()->onPageFinished.size(), 2u);
  EXPECT_EQ(pages().taskCount(), tasks + 2);  // both handlers started their delay
  engine->RunFor(1.6);

  pages().OpenPrinter3D();
  EXPECT_TRUE(White());  // this one always does
  engine->Step();
  EXPECT_EQ(PageTitle(), "Order 4532");
  EXPECT_EQ(view()->onPageFinished.size(), 3u);
  engine->RunFor(1.6);
  EXPECT_FALSE(White());
}

TEST_F(WebViewControllerTest, APageThatFailsToLoadShowsTheMessageAndNeverLeavesTheOverlayUp) {
  testing_support::TestHttpServer gone;
  // Starting and stopping a server yields a port that was free a moment ago and that nothing
  // listens on now, so the connection fails at once without a timeout.
  int port = gone.Start();
  gone.Stop();
  pages().StartLink = "http://127.0.0.1:" + std::to_string(port) + "/sign-in/?kivo=1";
  CountMenuLoads();
  pages().GoClick(nullptr, true);
  // The overlay goes up with the request, before any result is known; the next frame brings the
  // failure, which has to take it down again.
  EXPECT_TRUE(White());
  engine->Step();
  EXPECT_FALSE(White());
  EXPECT_TRUE(ErrorShown());
  // The view still exists, which Retry relies on, but it is hidden so that the app's message can
  // be seen.
  EXPECT_FALSE(view()->visible());
  EXPECT_NE(pages().PageErrorText->text.find("cannot be reached"), std::string::npos);
  // Retry shows the overlay again, and the failure takes it away again.
  pages().RetryPage();
  EXPECT_TRUE(White());
  EXPECT_FALSE(ErrorShown());
  engine->Step();
  EXPECT_FALSE(White());
  EXPECT_TRUE(ErrorShown());
  // Close is the page's own close: the view goes and, with no token, the
  // menu opens (twice, as for the page's close link).
  pages().ClosePageError();
  EXPECT_FALSE(ErrorShown());
  engine->RunFor(4);
  EXPECT_FALSE(view());
  EXPECT_EQ(MenuLoads(), 2u);

  // An answer with an error status is a failure too; Retry loads it again.
  engine->preferences().SetString("token", Guest().token);
  pages().UpdateModel("no-such-scan");
  engine->Step();
  EXPECT_TRUE(ErrorShown());
  EXPECT_FALSE(White());
  EXPECT_NE(pages().PageErrorText->text.find("answered with an error (404)"), std::string::npos);
  pages().RetryPage();
  engine->Step();
  // One request from opening the page and one from Retry. Retry has to repeat the address that
  // failed last, not the sign-in link of the first half.
  EXPECT_EQ(shop->RequestCount("/product/no-such-scan"), 2);
}

// The id becomes part of an address, so its separators must lose their meaning: "/" turns into
// %2F, "?" into %3F and "#" into %23, while dots and letters stay. "../x?y#z" thus ends as
// "..%2Fx%3Fy%23z".
TEST_F(WebViewControllerTest, AHostileScanIdStaysOnePathSegment) {
  engine->preferences().SetString("token", Guest().token);
  std::string failed_address;
  pages().UpdateModel("../x?y#z");
  ASSERT_TRUE(view());
  // Added between the call and the next frame, because the failure is reported during that frame.
  view()->onPageFailed.Add([&](WebView&, const std::string& address, const std::string&) {
    failed_address = address;
  });
  engine->Step();
  const std::string expected = shop->baseUrl() + "/product/..%2Fx%3Fy%23z";
  EXPECT_EQ(failed_address, expected);
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, expected));
  auto parsed = platform::WebAddress::Parse(failed_address);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->path, "/product/..%2Fx%3Fy%23z");
  EXPECT_EQ(parsed->query, "");
  EXPECT_EQ(parsed->fragment, "");
  // Had the dots climbed, /product/../x would have been requested as /x.
  EXPECT_EQ(shop->RequestCount("/x"), 0);
  // Whole dot segments would still climb once a browser reads them.
  for (const char* dots : {".", ".."}) {
    // The failed page's view is still open and has to go first, or the check below would find that
    // one.
    pages().DestroyWebView();
    engine->Step();
    // Dots cannot be protected by encoding, as browsers read %2E in a path segment as a dot. Such
    // an id therefore opens no page at all.
    pages().UpdateModel(dots);
    EXPECT_FALSE(view()) << dots;
  }
}

// The whole way from reset to menu using driver commands alone, as an outside script would go it;
// only the scene load that starts it is called directly.
TEST_F(WebViewControllerTest, TheStartSceneWithTheWebSignInEndsOnTheSignInPageAndSignsInToTheMenu) {
  LoadingCanvas::Instance->LoadScene("StartScene", true);
  Json waited = Ask({{"cmd", "wait"}, {"seconds", 1}});
  EXPECT_EQ(waited["scene"], "StartScene");
  Json page = Ask({{"cmd", "web"}});
  EXPECT_EQ(page["open"], true);
  EXPECT_EQ(page["visible"], true);
  EXPECT_EQ(page["title"], "Sign in");
  EXPECT_EQ(page["url"], shop->baseUrl() + "/sign-in/?kivo=1");
  // Nothing may be stored while the sign-in page is merely open.
  EXPECT_EQ(Ask({{"cmd", "prefs"}})["values"], Json::object());
  Json submitted = Ask({{"cmd", "web_submit"},
                        {"fields", {{"login", Guest().login}, {"password", Guest().password}}},
                        {"button", "Sign in"}});
  EXPECT_EQ(submitted["ok"], true);
  Json menu = Ask({{"cmd", "wait"}, {"seconds", 3}});
  EXPECT_EQ(menu["scene"], "Menu");
  EXPECT_EQ(Ask({{"cmd", "web"}})["open"], false);
  Json prefs = Ask({{"cmd", "prefs"}});
  EXPECT_EQ(prefs["values"]["login"], Guest().login);
  // The driver shows the login as it is, but says of the password and the token only that they are
  // set.
  EXPECT_EQ(prefs["values"]["password"], "<set>");
  EXPECT_EQ(prefs["values"]["token"], "<set>");
  // The transcript, with the password's text masked, for the record.
  std::cout << "--- driver transcript ---\n";
  // Each line is a copy, so the masking leaves the transcript itself unchanged.
  for (std::string line : transcript) {
    // Masks every occurrence in the line, searching again from the start after each one. It ends
    // because the asterisks do not contain the password; the password must not be empty, since an
    // empty text is found in any line.
    for (size_t at; (at = line.find(Guest().password)) != std::string::npos;)
      line.replace(at, Guest().password.size(), "********");
    std::cout << line << "\n";
  }
}

TEST_F(WebViewControllerTest, TheCloseQuestionAndTheCloseMessageResetThePageButtons) {
  // A menu with one highlighted page button.
  platform::GameObject* button = engine->CreateObject("Orders");
  button->AddComponent<platform::Image>()->sprite = "hover";
  button->AddComponent<platform::Button>();
  engine->lifecycle().BeginBuild();
  auto* opener = button->AddComponent<sculptora::WebviewButtonOpener>();
  opener->HoverSprite = "hover";
  opener->NormalSprite = "normal";
  engine->lifecycle().EndBuild();
  auto* menu = engine->CreateObject("MainMenu")->AddComponent<sculptora::MainMenuUI>();
  menu->allWebviewButtonOpener.emplace_back(opener);
  engine->Step();
  auto picture = [&] { return button->GetComponent<platform::Image>()->sprite; };

  pages().OpenTermine();
  ASSERT_TRUE(PageShown());
  // Closing through the driver puts the close question to the controller, which agrees and resets
  // the buttons on the way.
  EXPECT_EQ(Ask({{"cmd", "web_close"}})["closed"], true);
  engine->Step();
  EXPECT_FALSE(view());
  EXPECT_EQ(picture(), "normal");

  // The picture is set back by hand, so that the next way of closing has something to reset.
  button->GetComponent<platform::Image>()->sprite = "hover";
  pages().OpenTermine();
  ASSERT_TRUE(PageShown());
  Follow("Close");
  EXPECT_EQ(picture(), "normal");

  // Without its close question the view closes and nothing is reset.
  button->GetComponent<platform::Image>()->sprite = "hover";
  pages().OpenTermine();
  ASSERT_TRUE(PageShown());
  // Takes the controller's handlers off the view before destroying it, so the question that would
  // reset the buttons is not asked.
  pages().UnSubscribeAndDestroyWebview();
  engine->Step();
  EXPECT_FALSE(view());
  EXPECT_EQ(picture(), "hover");
  pages().DestroyWebView();  // nothing to destroy: nothing happens
  pages().UnSubscribeAndDestroyWebview();
}

TEST_F(WebViewControllerTest, ClearingTheCookiesSignsTheShopPagesOut) {
  // An empty handler instead of null: a sign-in that ends without a handler would load the menu in
  // the middle of this test.
  pages().GoClick([] {}, false);
  ASSERT_TRUE(PageShown());
  std::string error;
  ASSERT_TRUE(view()->SubmitForm({{"login", Guest().login}, {"password", Guest().password}}, "", error));
  // Two frames: one for the server's answer to the form, one for the signed-in page's move on to
  // the message that closes the view.
  engine->Step();
  engine->Step();
  // The sign-in view has closed, so this is a new one. It is still signed in, which shows that the
  // session is in the cookies and not in the view.
  pages().OpenProfile();
  ASSERT_TRUE(PageShown());
  EXPECT_NE(view()->Describe(error)->text.find("Signed in as guest@sculptora.test"), std::string::npos);
  pages().ClearCookies();
  // Clearing the cookies does not alter a page already loaded; only a new request shows that the
  // server no longer knows the user.
  view()->Reload();
  engine->Step();
  EXPECT_NE(view()->Describe(error)->text.find("You are not signed in."), std::string::npos);
}

TEST_F(WebViewControllerTest, TheSideMenuOpensTheAccountPagesAfterItsSlide) {
  platform::GameObject* panel = engine->CreateObject("SideMenu");
  panel->AddComponent<platform::RectTransform>();
  auto* side = panel->AddComponent<sculptora::SideMenu>();
  // Lets the panel finish sliding in before a page is chosen.
  engine->RunFor(0.5);
  side->OpenProfile();
  // The page must wait for the panel to slide out, so nothing is open right after the call.
  EXPECT_FALSE(view());
  engine->RunFor(0.5);
  ASSERT_TRUE(view());
  EXPECT_EQ(PageTitle(), "My account");
  EXPECT_FALSE(panel->activeSelf());

  pages().DestroyWebView();
  // Choosing a page left the panel inactive, so it has to be activated and slide in again before
  // each further choice.
  panel->SetActive(true);
  engine->RunFor(0.5);
  side->OpenPurchases();  // no token: nothing opens
  engine->RunFor(0.5);
  EXPECT_FALSE(view());
  engine->preferences().SetString("token", Guest().token);
  panel->SetActive(true);
  engine->RunFor(0.5);
  side->OpenPurchases();
  engine->RunFor(0.5);
  EXPECT_EQ(PageTitle(), "My orders");
}

// The presets run one after another without clearing the store, so each must overwrite all three
// values of the one before.
TEST_F(WebViewControllerTest, TheSignInPresetsStoreTheConfiguredAccounts) {
  struct Case {
    void (WebViewController::*preset)();
    size_t account;
  } cases[] = {
      {&WebViewController::SetLoginPassword, 0},
      {&WebViewController::SetLoginPassword2, 1},
      {&WebViewController::SetLoginPassword3, 2},
  };
  for (const Case& c : cases) {
    (pages().*c.preset)();
    const auto& account = shop->demoAccounts()[c.account];
    EXPECT_EQ(Pref("login"), account.login);
    EXPECT_EQ(Pref("password"), account.password);
    EXPECT_EQ(Pref("token"), account.token);
  }
  // The second account stands for all three here: its password and token must not turn up in the
  // log.
  ExpectNoSecretsLogged({shop->demoAccounts()[1].password, shop->demoAccounts()[1].token});
}

// The app's own screens around a page, drawn off-screen at 1080 x 1920.
// SCULPTORA_SCREENSHOT_DIR=dir writes them there (the pictures in docs/).
TEST_F(WebViewControllerTest, TheLoadingAndErrorScreensCoverThePhoneScreen) {
  // With an error code given, a failed copy does not throw out of the test.
  std::error_code copy_error;
  std::filesystem::copy(SCULPTORA_STREAMING_ASSETS, engine->streamingAssets().root(),
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing,
                        copy_error);
  sculptora::AppOptions options;
  // Headless, but with a screenshot asked for, so that there is a renderer to draw with although
  // no window opens.
  options.headless = true;
  options.screenshot = "pictures";
  std::string error;
  if (!sculptora::AttachDisplay(*engine, options, error)) GTEST_SKIP() << error;
  // Draws the app anew at each call, so it shows the state of that moment. The picture has four
  // bytes per pixel, row after row: at a width of 1080 the pixel (100, 100) starts at byte (100 *
  // 1080 + 100) * 4 = 432400. The fourth byte is left out.
  auto pixel = [&](int x, int y) {
    auto shot = engine->renderer().Screenshot(*engine);
    const uint8_t* p = &shot->pixels()[(static_cast<size_t>(y) * shot->width() + x) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  auto save = [&](const char* name) {
    if (const char* dir = std::getenv("SCULPTORA_SCREENSHOT_DIR")) {
      // The result tests true when writing failed, hence the negative check.
      EXPECT_FALSE(platform::WriteScreenshotPng(*engine, std::string(dir) + "/" + name));
    }
  };

  pages().OpenTermine();
  engine->Step();
  EXPECT_TRUE(White());
  EXPECT_EQ(pixel(100, 100), (std::array<int, 3>{255, 255, 255}));
  save("web-view-loading-1080.png");
  pages().DestroyWebView();
  // Longer than the overlay's 1.5 s, so nothing of the first page is left in the second picture.
  engine->RunFor(2);

  engine->preferences().SetString("token", Guest().token);
  pages().UpdateModel("no-such-scan");
  engine->RunFrames(2);
  ASSERT_TRUE(ErrorShown());
  // The panel's face in the middle of the screen, over the dimmed app.
  auto face = pixel(120, 800);
  // Little red and more blue than red means the panel's dark face. A white overlay left on top
  // would give 255 for each and fail both checks.
  EXPECT_LT(face[0], 80);
  EXPECT_GT(face[2], face[0]);
  save("web-view-error-1080.png");
}

// Without a shop behind it the controller has no settings to work with.
class UnconfiguredControllerTest : public testing_support::AppTest {};

// The start itself works without a shop; only the calls that need a setting give up. Each names
// the missing setting in the log and leaves the preferences and the view as they were.
TEST_F(UnconfiguredControllerTest, PresetsAndPagesWithoutSettingsStoreAndOpenNothing) {
  StartToMenu();
  auto& pages = *WebViewController::Instance;
  pages.SetLoginPassword();
  EXPECT_FALSE(engine->preferences().HasKey("login"));
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "\"guest\" is not configured"));
  pages.OpenProfile();
  EXPECT_FALSE(pages.webView);
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "shop.base_url is not set"));
}

}  // namespace
