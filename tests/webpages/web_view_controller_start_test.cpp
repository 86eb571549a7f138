// The app's start: the controller opens "Menu" behind its own loading screen.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "diagnostics/runtime_log_window.h"
#include "platform/core/device.h"
#include "platform/core/log.h"
#include "platform/ui/widgets.h"
#include "webpages/web_view_controller.h"

using sculptora::WebViewController;
using testing_support::AppTest;

namespace {

// Adds nothing to AppTest; it only gives these tests a suite name of their own.
class AppStartTest : public AppTest {};

TEST_F(AppStartTest, AColdStartShowsTheLoadingScreenAndOpensTheMenuAfterTheDelay) {
  engine->scenes().LoadSceneNow("StartScene");
  engine->Step();
  const double first_frame = engine->time().time();
  ASSERT_TRUE(WebViewController::Instance);
  // This pointer is read again after the menu has replaced StartScene, so the test also relies on
  // the loading screen outliving the scene it came with.
  auto* screen = WebViewController::Instance->LoadingCanvas1.get();
  EXPECT_TRUE(screen->activeSelf());

  double menu_at = -1;
  // One frame with the screen down before the menu is active turns this false for good. The frame
  // in which the menu appears is left out, because the screen may go down with it.
  bool screen_up_until_load = true;
  // The limit of 600 frames ends the loop when the menu never opens; menu_at is then still -1 and
  // the check below fails.
  for (int i = 0; i < 600 && menu_at < 0; ++i) {
    engine->Step();
    if (Active() == "Menu")
      menu_at = engine->time().time();
    else
      screen_up_until_load &= screen->activeSelf();
  }
  ASSERT_GE(menu_at, 0);
  EXPECT_GE(menu_at - first_frame, 1.5);
  // The delay is 1.5 s, and the 0.1 s above it leaves room for the few frames the load itself
  // takes.
  EXPECT_LT(menu_at - first_frame, 1.6);
  EXPECT_TRUE(screen_up_until_load);
  EXPECT_FALSE(screen->activeSelf());
}

TEST_F(AppStartTest, TheFirstFrameLowersLoadingPriorityAndKeepsTheScreenAwake) {
  engine->scenes().LoadSceneNow("StartScene");
  // Checked before the first frame, so that the value after it can only come from that frame and
  // not from loading the scene.
  EXPECT_NE(engine->screen().sleepTimeout(), platform::Screen::kNeverSleep);
  engine->Step();
  EXPECT_EQ(engine->screen().sleepTimeout(), platform::Screen::kNeverSleep);
  EXPECT_EQ(engine->application().backgroundLoadingPriority(), platform::ThreadPriority::kLow);
}

TEST_F(AppStartTest, LoadMenuSceneInTheMenuLoadsAFreshCopyOfIt) {
  StartToMenu();
  // The weak reference turns false once the old object is destroyed. The scene name alone could
  // not tell a fresh copy from the old menu, as both are called "Menu".
  platform::WeakRef<platform::GameObject> old_menu(
      engine->scenes().activeScene().FindRoot("MainMenu"));
  ASSERT_TRUE(old_menu);
  size_t loads = engine->scenes().loadsCompleted();
  WebViewController::Instance->LoadMenuScene();
  engine->RunFor(2.0);
  EXPECT_EQ(Active(), "Menu");
  EXPECT_EQ(engine->scenes().loadsCompleted(), loads + 1);
  EXPECT_FALSE(old_menu);
  EXPECT_NE(engine->scenes().activeScene().FindRoot("MainMenu"), nullptr);
}

TEST_F(AppStartTest, AControllerArrivingWithALaterStartSceneIsDestroyedAndNeverLoadsTheMenu) {
  StartToMenu();
  auto* first = WebViewController::Instance.get();
  engine->scenes().LoadSceneNow("StartScene");
  // Far longer than the 1.5 s start delay: a second controller still alive would have opened the
  // menu by now.
  engine->RunFor(4.0);
  EXPECT_EQ(Active(), "StartScene");
  EXPECT_EQ(WebViewController::Instance.get(), first);
  EXPECT_EQ(engine->scenes().FindAll<WebViewController>(true).size(), 1u);
}

TEST_F(AppStartTest, TheStartScreenContinueButtonOpensTheMenu) {
  StartToMenu();
  engine->scenes().LoadSceneNow("StartScene");
  engine->Step();
  auto* start = engine->scenes().activeScene().FindRoot("StartScreen");
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(start->Find("Continue")->GetComponent<platform::Button>()->Click());
  EXPECT_TRUE(engine.StepUntil([&] { return Active() == "Menu"; }, 200));
}

// The console collects from the start either way; only the setting shows
// its toggle (and with it the window and the frame-rate reading).
TEST_F(AppStartTest, TheLogConsoleCollectsFromTheStartAndShowsOnlyWhenTheSettingAsks) {
  struct Case {
    const char* setting;
    bool shown;
  };
  // The setting stays on the engine from one round to the next, so the unset case has to come
  // first.
  for (const Case& c : {Case{nullptr, false}, Case{"false", false}, Case{"true", true}}) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    // The console of the round before must be gone, or FindFirst could return that one instead of
    // the console this StartScene brings.
    for (auto* old : engine->scenes().FindAll<sculptora::RuntimeLogWindow>(true))
      engine->Destroy(&old->gameObject());
    engine->Step();
    if (c.setting) engine->settings().Set("log.console", c.setting);
    engine->scenes().LoadSceneNow("StartScene");
    engine->Step();
    auto* console = engine->scenes().FindFirst<sculptora::RuntimeLogWindow>(true);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->enabled(), c.shown);
    const size_t before = console->logs.size();
    engine->log().Info("a line for the console");
    // The line must arrive in the rounds where the console is disabled too.
    EXPECT_EQ(console->logs.size(), before + 1);
  }
}

}  // namespace
