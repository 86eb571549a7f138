// The desktop web view (WebKitGTK) over the app's window, on a virtual X
// display of the test process's own (Xvfb), against the real local shop
// server. Its own display, because these tests read the screen: tests run
// side by side would see each other's windows on a shared one.
//
// SCULPTORA_SCREENSHOT_DIR=dir writes what the app's window shows to PNGs
// there (the pictures in docs/ are made so).
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "platform/prefs/preference_store.h"
#include "platform/webview/web_view_system.h"
#include "shop_fixture.h"
#include "webpages/web_view_controller.h"

using platform::WebViewSystem;
using sculptora::WebViewController;

namespace {

// An Xvfb for this process, started at the first use and ended with the
// process (also when it dies). Returns why there is none, or "".
std::string StartPrivateDisplay() {
  static std::string result = [] {
    int ready[2];
    if (pipe(ready) != 0) return std::string("no pipe for Xvfb");
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(ready[0]);
      std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    if (pid < 0) return std::string("Xvfb cannot be started");
    char number[32] = {};
    ssize_t n = read(ready[0], number, sizeof number - 1);
    close(ready[0]);
    if (n <= 0) return std::string("Xvfb did not start (is the xvfb package installed?)");
    std::string display = ":" + std::string(number, static_cast<size_t>(n));
    while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
    setenv("DISPLAY", display.c_str(), 1);
    return std::string();
  }();
  return result;
}

platform::Settings DesktopSettings(platform::Settings s) {
  s.Set("webview.kind", "desktop");
  return s;
}

class DesktopWebViewTest : public testing_support::RunningShop, public testing_support::AppTest {
 public:
  // Before the engine: SDL and GTK read DISPLAY when they start.
  static void SetUpTestSuite() { StartPrivateDisplay(); }


 protected:
  DesktopWebViewTest() : AppTest(DesktopSettings(ShopSettings())) {}

  void SetUp() override {
    if (std::string why = StartPrivateDisplay(); !why.empty())
      GTEST_SKIP() << "no X display for the desktop web view: " << why;
    // The app's pictures and font, so that the window looks as it ships.
    std::error_code copy_error;
    std::filesystem::copy(SCULPTORA_STREAMING_ASSETS, engine->streamingAssets().root(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing,
                          copy_error);
    sculptora::AppOptions options;
    std::string error;
    if (!sculptora::AttachDisplay(*engine, options, error))
      GTEST_SKIP() << "no window on this display: " << error;
    if (engine->webViews().kind() != WebViewSystem::Kind::kDesktop)
      GTEST_SKIP() << "WebKitGTK cannot run here: " << engine->webViews().desktopUnavailableReason();
    StartToMenu();
  }

  WebViewController& pages() { return *WebViewController::Instance; }
  platform::WebView* view() { return pages().webView.get(); }

  // The screen's pixels where the app's window is, as the user sees them
  // (native windows over it included).
  GdkPixbuf* CaptureWindow() {
    auto where = engine->webViews().hostWindow().placement();
    int w = static_cast<int>(engine->screen().width() * where.points_per_pixel);
    int h = static_cast<int>(engine->screen().height() * where.points_per_pixel);
    return gdk_pixbuf_get_from_window(gdk_get_default_root_window(), where.x, where.y, w, h);
  }
  void SaveForDocs(GdkPixbuf* shot, const char* name) {
    const char* dir = std::getenv("SCULPTORA_SCREENSHOT_DIR");
    if (!dir) return;
    GError* error = nullptr;
    std::string path = std::string(dir) + "/" + name;
    EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", &error, nullptr)) << (error ? error->message : "");
  }

  // Frames until `done`, waiting on the browser engine between them.
  template <class F>
  bool Until(F done, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      engine->Step();
      engine->webViews().Poll(5);
    }
    return done();
  }
};


// The longest horizontal run of pixels of one colour.
int LongestRunOf(GdkPixbuf* pixbuf, int r, int g, int b) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  int longest = 0;
  for (int y = 0; y < h; ++y) {
    int run = 0;
    for (int x = 0; x < w; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      run = (p[0] == r && p[1] == g && p[2] == b) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

TEST_F(DesktopWebViewTest, TheSignInPageOpensOverTheAppAndItsTitleIsReadThroughTheView) {
  std::string failure;
  pages().GoClick(nullptr, false);
  ASSERT_TRUE(view());
  view()->onPageFailed.Add([&](platform::WebView&, const std::string&, const std::string& reason) {
    failure = reason;
  });
  bool shown = Until([&] { return (view() && view()->visible()) || !failure.empty(); });
  if (failure.find("page process ended") != std::string::npos)
    GTEST_SKIP() << "WebKitGTK's page process cannot run here (its sandbox): " << failure;
  ASSERT_TRUE(shown) << failure;
  ASSERT_TRUE(failure.empty()) << failure;

  std::string error;
  auto page = view()->Describe(error);
  ASSERT_TRUE(page) << error;
  EXPECT_EQ(page->title, "Sign in");
  EXPECT_EQ(page->url, shop->baseUrl() + "/sign-in/?kivo=1");
  ASSERT_EQ(page->forms.size(), 1u);
  EXPECT_EQ(page->forms[0].buttons, std::vector<std::string>{"Sign in"});

  // Let the white overlay go, then look at the screen: the page's dark
  // header lies over the top of the app's window.
  engine->RunFor(1.6);
  Until([] { return false; }, 0.5);
  EXPECT_EQ(view()->currentBox().width, static_cast<float>(engine->screen().width()));
  GdkPixbuf* shot = CaptureWindow();
  ASSERT_NE(shot, nullptr);
  // The page's dark header spans the window's width.
  EXPECT_GE(LongestRunOf(shot, 0x2b, 0x2b, 0x35), gdk_pixbuf_get_width(shot) - 2);
  SaveForDocs(shot, "web-view-sign-in.png");
  g_object_unref(shot);

  // The form is the page's own: signing in through it stores the account.
  ASSERT_TRUE(view()->SubmitForm({{"login", shop->demoAccounts()[0].login},
                                  {"password", shop->demoAccounts()[0].password}},
                                 "Sign in", error))
      << error;
  ASSERT_TRUE(Until([&] { return engine->preferences().HasKey("token"); }));
  EXPECT_EQ(engine->preferences().GetString("login"), "guest");
  EXPECT_TRUE(Until([&] { return !view(); }, 5));
  // Nothing the browser did on its own was refused.
  EXPECT_FALSE(engine.Logged(platform::LogType::Warning, "refused")) ;
}

TEST_F(DesktopWebViewTest, CloseAndBackMessagesAndFailuresComeFromTheRealBrowser) {
  std::string failure;
  pages().OpenProfile();
  ASSERT_TRUE(Until([&] { return view() && view()->visible(); }));
  std::string error;
  pages().OpenStore();
  ASSERT_TRUE(Until([&] {
    auto page = view()->Describe(error);
    return page && page->title == "Gift cards";
  }));
  ASSERT_TRUE(view()->FollowLink("← Back", error)) << error;
  ASSERT_TRUE(Until([&] {
    auto page = view()->Describe(error);
    return page && page->title == "My account";
  }));
  ASSERT_TRUE(view()->FollowLink("Close", error)) << error;
  EXPECT_TRUE(Until([&] { return !view(); }, 10));

  // An error status reads as a failure and shows the message.
  engine->preferences().SetString("token", shop->demoAccounts()[0].token);
  pages().UpdateModel("no-such-scan");
  ASSERT_TRUE(view());
  view()->onPageFailed.Add([&](platform::WebView&, const std::string&, const std::string& reason) {
    failure = reason;
  });
  ASSERT_TRUE(Until([&] { return !failure.empty(); })) << "no failure was reported";
  EXPECT_NE(failure.find("404"), std::string::npos) << failure;
  EXPECT_TRUE(pages().PageErrorPanel->activeSelf());
  EXPECT_FALSE(pages().WhiteLoadingCanvas1->activeSelf());
  Until([] { return false; }, 0.3);
  GdkPixbuf* shot = CaptureWindow();
  ASSERT_NE(shot, nullptr);
  // The app's message, not the page, is on the screen now.
  EXPECT_LT(LongestRunOf(shot, 0x2b, 0x2b, 0x35), 50);
  SaveForDocs(shot, "web-view-error.png");
  g_object_unref(shot);
}

TEST_F(DesktopWebViewTest, TheWebSceneShowsTheShopBelowTheAppsOwnBar) {
  engine->scenes().LoadSceneNow("WebblyDemo");
  auto* view = engine->webViews().newest();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([&] { return view->visible(); }));
  // Below the bar of 170 reference pixels, in screen pixels from the top.
  const float scale = engine->screen().height() / 1920.0f;
  EXPECT_NEAR(view->currentBox().y, 170 * scale, 1);
  EXPECT_NEAR(view->currentBox().height, engine->screen().height() - 170 * scale, 1);
  Until([] { return false; }, 0.5);
  GdkPixbuf* shot = CaptureWindow();
  ASSERT_NE(shot, nullptr);
  SaveForDocs(shot, "web-view-scene.png");
  g_object_unref(shot);
  // Its exit goes straight to the menu.
  engine->scenes().activeScene().FindRoot("WebblyDemo")->Find("Bar/Exit")->GetComponent<platform::Button>()->Click();
  engine->Step();
  EXPECT_EQ(Active(), "Menu");
  EXPECT_EQ(engine->webViews().liveViews(), 0u);
}

}  // namespace
