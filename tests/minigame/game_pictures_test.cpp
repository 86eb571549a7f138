// The game level as it is drawn (off-screen GL, 1080 x 1920): the waiting
// screen, a run by day, the night after 40 points, the game-over card and
// the achievements screen. With SCULPTORA_GAME_PICTURES set to a folder the
// pictures are also written there (the ones in docs/ come from here).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "game_fixture.h"
#include "gameservices/google_play_services.h"
#include "minigame/game_day_night_controller.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/screenshot.h"
#include "platform/resource/texture.h"
#include "platform/social/social_platform.h"

namespace {

struct Rgb {
  int r, g, b;
};

class GamePicturesTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    MakeFigureHolder(/*sample=*/true);
    OpenGame();
  }

  // Draws the frame as it stands with the GL renderer; the logic before ran
  // without pixels, which keeps long runs quick.
  std::shared_ptr<platform::Texture2D> Draw(const char* picture_name) {
    if (!engine->renderer().drawsPixels()) {
      std::string error;
      auto context = platform::HeadlessGlContext::Create(error);
      EXPECT_TRUE(context) << error;
      if (!context) return nullptr;
      auto renderer = platform::GlRenderer::Create(std::move(context), *engine, error, false);
      EXPECT_TRUE(renderer) << error;
      if (!renderer) return nullptr;
      engine->SetRenderer(std::move(renderer));
    }
    engine->Step();
    auto shot = engine->renderer().Capture(*engine, {});
    if (const char* folder = std::getenv("SCULPTORA_GAME_PICTURES"); folder && shot) {
      std::filesystem::path file = std::filesystem::path(folder) / picture_name;
      EXPECT_FALSE(platform::WriteScreenshotPng(*engine, file).has_value());
    }
    return shot;
  }

  static Rgb At(const platform::Texture2D& t, float u, float v) {
    int x = static_cast<int>(u * (t.width() - 1)), y = static_cast<int>(v * (t.height() - 1));
    const uint8_t* p = &t.pixels()[(static_cast<size_t>(y) * t.width() + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

TEST_F(GamePicturesTest, TheWaitingScreenShowsTheFigureAndThePlayButton) {
  auto shot = Draw("game-waiting.png");
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width(), 1080);
  ASSERT_EQ(shot->height(), 1920);
  Rgb play = At(*shot, 0.42f, 0.755f);
  EXPECT_GT(play.g, play.r + 60) << "the green Play button";
  Rgb lake = At(*shot, 0.5f, 0.74f);
  EXPECT_GT(lake.b, lake.r + 40) << "the lake below the lane";
}

TEST_F(GamePicturesTest, ARunByDay) {
  StartRun();
  SteerUntil(7);
  engine->RunFrames(12);
  auto shot = Draw("game-day.png");
  ASSERT_TRUE(shot);
  Rgb horizon = At(*shot, 0.5f, 0.25f);
  EXPECT_GT(horizon.r, horizon.b + 60) << "the golden haze of the day";
}

TEST_F(GamePicturesTest, NightFallsAfterFortyPoints) {
  StartRun();
  ASSERT_EQ(SteerUntil(41), 41);
  engine->RunFrames(8);
  auto shot = Draw("game-night.png");
  ASSERT_TRUE(shot);
  Rgb sky = At(*shot, 0.5f, 0.25f);
  EXPECT_LT(sky.r + sky.g + sky.b, 120) << "dark night sky";
}

TEST_F(GamePicturesTest, TheGameOverCard) {
  StartRun();
  SteerUntil(12);
  Hold(static_cast<float>(engine->screen().width()));
  RunToGameOverScreen();
  Release();
  auto shot = Draw("game-over.png");
  ASSERT_TRUE(shot);
  Rgb card = At(*shot, 0.5f, 0.6f);
  EXPECT_GT(card.r + card.g + card.b, 600) << "the white card";
}

TEST_F(GamePicturesTest, TheAchievementsScreen) {
  StartRun();
  SteerUntil(12);
  Hold(static_cast<float>(engine->screen().width()));
  RunToGameOverScreen();
  Release();
  Tap("GameCanvas/MenuBand/AchievementsButton");
  ASSERT_EQ(engine->social().shownScreen(), platform::SocialScreen::kAchievements);
  auto shot = Draw("game-achievements.png");
  ASSERT_TRUE(shot);
  Rgb panel = At(*shot, 0.5f, 0.12f);
  EXPECT_GT(panel.r + panel.g + panel.b, 650) << "the light panel";
}

}  // namespace
