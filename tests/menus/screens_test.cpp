// The menu and the viewer as they are drawn, at the phone's 1080 x 1920 and
// the window's 540 x 960: the signed-in menu with a figure, the open
// profile panel with its previews, the viewer in an environment. With
// SCULPTORA_SCREENSHOT_DIR set the pictures are written there (the ones in
// docs/ come from here).
#include <gtest/gtest.h>

#include <array>

#include "account/api_controller.h"
#include "app/app.h"
#include "menu_fixture.h"
#include "menus/main_menu_ui.h"
#include "platform/render/renderer.h"
#include "platform/resource/texture.h"

using testing_support::MenuTest;

namespace {

class ScreensTest : public MenuTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    engine->screen().SetSize(GetParam(), GetParam() * 16 / 9);
    sculptora::AppOptions options;
    options.headless = true;
    options.screenshot = "pictures";
    std::string error;
    if (!sculptora::AttachDisplay(*engine, options, error)) GTEST_SKIP() << error;
  }
  // The screen now, and a pixel of it at a point of the 1080 x 1920 layout.
  void Shoot(const std::string& name) {
    shot = engine->renderer().Capture(*engine, {});
    ASSERT_TRUE(shot);
    Picture(name + (GetParam() == 1080 ? "" : "-540") + ".png");
  }
  std::array<int, 3> At(int x, int y) {
    int w = shot->width(), h = shot->height();
    const uint8_t* p = &shot->pixels()[(static_cast<size_t>(y * h / 1920) * w + x * w / 1080) * 4];
    return {p[0], p[1], p[2]};
  }
  // Pixels of a box of the layout that differ from its first pixel by more
  // than `by` on some channel: a picture, not a flat surface.
  int Varied(int x0, int y0, int x1, int y1, int by = 24) {
    auto first = At(x0, y0);
    int varied = 0;
    for (int y = y0; y < y1; y += 6)
      for (int x = x0; x < x1; x += 6) {
        auto p = At(x, y);
        for (int i = 0; i < 3; ++i)
          if (std::abs(p[i] - first[i]) > by) {
            ++varied;
            break;
          }
      }
    return varied;
  }

  std::shared_ptr<platform::Texture2D> shot;
};

TEST_P(ScreensTest, TheMenuTheProfilePanelAndTheViewerShowTheirContent) {
  StoreSignIn(Account("developer1"));
  ColdStart();
  Tap("MainMenu/TopBar/Profile");
  Tap("MainMenu/ProfilePanel/ItemsScroll/ItemsParent/Figure HumanFemale");
  Settle();
  Do({{"cmd", "wait"}, {"seconds", 1}});

  Shoot("menu-signed-in");
  // The figure stands in the middle, lit, before the dark studio.
  EXPECT_GT(Varied(340, 300, 740, 1300), 800);
  // The dock's five captioned buttons and the avatar's pill.
  EXPECT_GT(Varied(60, 1580, 1020, 1790), 100);
  // Their faces are the menu's dark glass, white icons on them.
  auto face = At(885, 1659);
  EXPECT_LT(face[0] + face[1] + face[2], 200) << face[0] << " " << face[1] << " " << face[2];

  Tap("MainMenu/TopBar/Profile");
  Do({{"cmd", "wait"}, {"seconds", 0.5}});
  Shoot("menu-profile");
  // Name and e-mail in the header; four cards whose previews are pictures,
  // not the placeholder.
  EXPECT_GT(Varied(216, 276, 900, 400), 40);
  EXPECT_EQ(Do({{"cmd", "menu"}})["previewsPending"], 0);
  for (auto [x, y] : {std::pair{68, 710}, {564, 710}, {68, 1310}, {564, 1310}})
    EXPECT_GT(Varied(x, y, x + 428, y + 404), 300) << x << ", " << y;

  // A raw scan in the avatar's place: standing in the middle of the stage,
  // not off to a side, with its shop button under it.
  Tap("MainMenu/ProfilePanel/ItemsScroll/ItemsParent/Figure clara");
  Settle();
  Do({{"cmd", "wait"}, {"seconds", 1}});
  Shoot("menu-raw-scan");
  // The backdrop changes only from top to bottom: what differs from a row's
  // left end is the figure.
  double figure_x = 0;
  int figure_pixels = 0;
  for (int y = 300; y < 1300; y += 6) {
    const auto backdrop = At(20, y);
    for (int x = 20; x < 1060; x += 6) {
      const auto p = At(x, y);
      if (std::abs(p[0] - backdrop[0]) + std::abs(p[1] - backdrop[1]) + std::abs(p[2] - backdrop[2]) > 60)
        figure_x += x, ++figure_pixels;
    }
  }
  ASSERT_GT(figure_pixels, 800);
  EXPECT_NEAR(figure_x / figure_pixels, 540, 40) << "the scan stands in the middle";
  Tap("MainMenu/TopBar/Profile");
  Do({{"cmd", "wait"}, {"seconds", 0.5}});

  Tap("MainMenu/ProfilePanel/BackFromProfile");
  Tap("MainMenu/CharacterUi/Dock/BackGround");
  Tap("MainMenu/ScrollViewEnviroment/List/EnvironmentBundleParent/Environment meadow");
  Settle();
  Tap("MainMenu/CharacterUi/Dock/ViewerButton");
  Do({{"cmd", "wait"}, {"seconds", 1}});
  Settle();
  Do({{"cmd", "wait"}, {"seconds", 1}});
  Shoot("viewer-meadow");
  // Sky above, the converted meadow's green below, the figure between.
  auto sky = At(900, 300);
  EXPECT_GT(sky[2], sky[0]);
  auto grass = At(900, 1000);
  EXPECT_GT(grass[1], grass[0]);
  EXPECT_GT(grass[1], grass[2]);
  EXPECT_GT(Varied(60, 1220, 1020, 1440), 200);  // the scenery strip's previews
}

TEST_P(ScreensTest, TheSideMenuTheResetQuestionAndTheShopDownMessageAreDrawn) {
  StoreSignIn(Account("guest"));
  ColdStart();
  Tap("MainMenu/TopBar/MainMenuButton");
  Do({{"cmd", "wait"}, {"seconds", 0.5}});
  Shoot("menu-side-menu");
  // The rows' icons and captions on the panel; the menu dimmed beside it.
  EXPECT_GT(Varied(40, 200, 700, 1300), 300);
  auto dimmed = At(1000, 960);
  EXPECT_LT(dimmed[0] + dimmed[1] + dimmed[2], 120);
  menu().HideCurrentMenu();
  Do({{"cmd", "wait"}, {"seconds", 0.5}});

  Tap("MainMenu/TopBar/Profile");
  Tap("MainMenu/ProfilePanel/ExitProfile");
  Shoot("menu-reset");
  EXPECT_GT(Varied(120, 700, 960, 1220), 200);  // the question, its text and two buttons
  Tap("Dialogs/ProfileExitPanel/Card/NoButtonExitProfile");

  // The shop goes away; a Retry finds it down and says so.
  shop->Stop();
  Tap("MainMenu/TopBar/Profile");
  // As after a sign-out on the page: the next sign-in asks the shop.
  sculptora::APIController::Instance->IsLoginned = false;
  menu().Login();
  Settle();
  ASSERT_TRUE(Do({{"cmd", "menu"}})["signInError"].is_string());
  Shoot("menu-shop-down");
  EXPECT_GT(Varied(60, 250, 1020, 560), 150);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreensTest, ::testing::Values(1080, 540),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1080 ? std::string("Phone") : std::string("Window");
                         });

}  // namespace
