// The web-page buttons' highlight, the loading spinner and the web scene's
// exit button.
#include <gtest/gtest.h>

#include "menus/main_menu_ui.h"
#include "platform/ui/widgets.h"
#include "test_support.h"
#include "webpages/web_view_indicator_loading.h"
#include "webpages/web_view_ui.h"
#include "webpages/webview_button_opener.h"

using platform::GameObject;
using sculptora::MainMenuUI;
using sculptora::WebviewButtonOpener;

namespace {

// Each test gets an engine with one empty scene loaded and a second one registered as "Menu". The
// second gives the exit button a scene to load. No MainMenuUI exists until a test builds one with
// Menu(), so both cases, with and without a menu, can be tested.
class WebHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    testing_support::RegisterEmptyScene(*engine, "Menu");
  }
  // Image and Button are added before the build begins, so they are already on the object when the
  // opener is created. Both sprites are set between BeginBuild and EndBuild, as a scene file would
  // have them set.
  WebviewButtonOpener* PageButton(const char* name) {
    GameObject* o = engine->CreateObject(name);
    o->AddComponent<platform::Image>()->sprite = "normal";
    o->AddComponent<platform::Button>();
    engine->lifecycle().BeginBuild();  // scene data first, then creation
    auto* opener = o->AddComponent<WebviewButtonOpener>();
    opener->HoverSprite = "hover";
    opener->NormalSprite = "normal";
    engine->lifecycle().EndBuild();
    return opener;
  }
  static std::string Picture(WebviewButtonOpener* b) {
    return b->gameObject().GetComponent<platform::Image>()->sprite;
  }
  static void Tap(WebviewButtonOpener* b) { b->gameObject().GetComponent<platform::Button>()->Click(); }
  // The list holds the openers passed in, so the buttons must be made first. The frame at the end
  // lets the new menu start before a test taps anything.
  MainMenuUI* Menu(std::vector<WebviewButtonOpener*> listed) {
    auto* menu = engine->CreateObject("MainMenu")->AddComponent<MainMenuUI>();
    for (auto* b : listed) menu->allWebviewButtonOpener.emplace_back(b);
    engine->Step();
    return menu;
  }
  testing_support::TestEngine engine;
};

TEST_F(WebHelpersTest, TheTappedPageButtonIsHighlightedAndTheOthersAreNot) {
  auto* orders = PageButton("Orders");
  auto* contact = PageButton("Contact");
  auto* unlisted = PageButton("Store");
  MainMenuUI* menu = Menu({orders, contact});

  Tap(orders);
  EXPECT_EQ(Picture(orders), "hover");
  EXPECT_EQ(Picture(contact), "normal");
  // A second tap on the same button must leave it lit: the highlight is not a toggle.
  Tap(orders);
  EXPECT_EQ(Picture(orders), "hover");
  Tap(contact);
  EXPECT_EQ(Picture(orders), "normal");
  EXPECT_EQ(Picture(contact), "hover");
  // A button outside the list lights up but is never reset by the others.
  Tap(unlisted);
  EXPECT_EQ(Picture(unlisted), "hover");
  EXPECT_EQ(Picture(contact), "normal");
  Tap(orders);
  EXPECT_EQ(Picture(unlisted), "hover");
  // Closing the page resets every listed button.
  menu->SetNormalStateForWebviewButton();
  EXPECT_EQ(Picture(orders), "normal");
  EXPECT_EQ(Picture(contact), "normal");
}

TEST_F(WebHelpersTest, WithoutAMainMenuATapOnlyHighlightsItsOwnButton) {
  auto* a = PageButton("A");
  auto* b = PageButton("B");
  ASSERT_FALSE(MainMenuUI::Instance);
  Tap(a);
  Tap(b);
  EXPECT_EQ(Picture(a), "hover");
  EXPECT_EQ(Picture(b), "hover");
}

TEST_F(WebHelpersTest, TheSpinnerTurns200DegreesPerSecondAtAnyFrameRate) {
  for (double step : {1.0 / 60, 1.0 / 20, 1.0 / 144}) {
    GameObject* o = engine->CreateObject("Spinner");
    auto* rect = o->AddComponent<platform::RectTransform>();
    auto* spinner = o->AddComponent<sculptora::WebViewIndicatorLoading>();
    spinner->rectComponent = rect;
    engine->Step();  // start
    platform::Quat before = o->transform().localRotation();
    engine->time().set_virtualStep(step);
    // The angle between two rotations never exceeds 180 degrees, so a longer run would read too
    // small. At 1/60 s this gives 48 frames and 160 degrees, at 1/20 s 16 frames and again 160, at
    // 1/144 s 115 frames and about 159.7.
    int frames = static_cast<int>(std::lround(0.8 / step));  // under half a turn
    engine->RunFrames(frames);
    float turned = platform::math::Angle(before, o->transform().localRotation());
    EXPECT_NEAR(turned, 200 * frames * step, 0.5) << step;
    // Positive angles turn counter-clockwise about the axis out of the screen.
    EXPECT_GT((glm::inverse(before) * o->transform().localRotation()).z, 0) << step;
    engine->Destroy(o);
    // The step goes back to zero so that the next round's spinner starts under the same clock as
    // the first one did.
    engine->time().set_virtualStep(0);
    engine->Step();
  }
}

TEST_F(WebHelpersTest, TheWebSceneExitButtonLoadsTheMenuDirectly) {
  auto* exit = engine->CreateObject("Exit")->AddComponent<platform::Button>();
  engine->lifecycle().BeginBuild();
  // The button is assigned inside the build, so the component already has it when it is created at
  // EndBuild.
  engine->CreateObject("WebViewUI")->AddComponent<sculptora::WebViewUI>()->ExitButton = exit;
  engine->lifecycle().EndBuild();
  exit->Click();
  // One frame has to be enough: a load through the delayed loading screen would not have reached
  // the menu yet.
  engine->Step();
  EXPECT_EQ(engine->scenes().activeSceneName(), "Menu");
}

}  // namespace
