// Walking in the viewer as it is drawn, at 1080 x 1920 and 540 x 960: the
// meadow, the stick at the lower left held to the right, the figure walking
// along +x with its walk clip. With SCULPTORA_SCREENSHOT_DIR set the pictures
// are written there (the ones in docs/ come from here).
#include <gtest/gtest.h>

#include "app/app.h"
#include "avatar/avo_character.h"
#include "menus/menu_fixture.h"
#include "platform/animation/animator.h"
#include "platform/render/renderer.h"
#include "platform/resource/texture.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"

namespace {

class WalkingPicturesTest : public testing_support::MenuTest,
                            public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    engine->screen().SetSize(GetParam(), GetParam() * 16 / 9);
    sculptora::AppOptions options;
    options.headless = true;
    options.screenshot = "pictures";
    std::string error;
    if (!sculptora::AttachDisplay(*engine, options, error)) GTEST_SKIP() << error;
  }
};

TEST_P(WalkingPicturesTest, TheFigureWalksInTheMeadowWithTheStickHeld) {
  StoreSignIn(Account("developer1"));
  ColdStart();
  Tap("MainMenu/TopBar/Profile");
  Tap("MainMenu/ProfilePanel/ItemsScroll/ItemsParent/Figure HumanFemale");
  Settle();
  Tap("MainMenu/CharacterUi/Dock/BackGround");
  Tap("MainMenu/ScrollViewEnviroment/List/EnvironmentBundleParent/Environment meadow");
  Settle();
  Tap("MainMenu/CharacterUi/Dock/ViewerButton");
  Do({{"cmd", "wait"}, {"seconds", 1}});
  Settle();
  Do({{"cmd", "wait"}, {"seconds", 2}});
  platform::GameObject* stick = driver->FindByPath("Viewer/WalkControls");
  ASSERT_NE(stick, nullptr);
  const platform::UiFrame frame = engine->ui().FrameOf(*stick);
  const platform::Vec2 centre = frame.ScreenCenter();
  const float reach = frame.ScreenRect().width / 2;
  const platform::Vec3 from = sculptora::AvoCharacter::Instance->transform().position();
  engine->input().TouchDown(0, centre);
  engine->Step();
  engine->input().TouchMove(0, centre + platform::Vec2(reach, reach * 0.15f));
  Do({{"cmd", "wait"}, {"seconds", 0.8}});
  auto shot = engine->renderer().Capture(*engine, {});
  ASSERT_TRUE(shot);
  Picture(std::string("viewer-walking") + (GetParam() == 1080 ? "" : "-540") + ".png");
  const platform::Vec3 at = sculptora::AvoCharacter::Instance->transform().position();
  EXPECT_GT(at.x - from.x, 2.5f);
  EXPECT_TRUE(sculptora::AvoCharacter::Instance->avoAnimationController->GetBool("Walk"));
  // The handle follows the finger to the stick's right side.
  const platform::Rect handle = engine->ui().FrameOf(*stick->Find("Handle")).ScreenRect();
  EXPECT_GT(handle.center().x, centre.x + reach * 0.3f);
  engine->input().TouchUp(0, centre);
  engine->RunFrames(2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WalkingPicturesTest, ::testing::Values(1080, 540),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1080 ? std::string("Phone") : std::string("Window");
                         });

}  // namespace
