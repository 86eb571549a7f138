// The game played in the app's window with the mouse, as a person at the
// desktop plays it: the left button is the finger. Runs on the display the
// tests have (Xvfb in CI); skipped without one. With SCULPTORA_GAME_PICTURES
// set to a folder, the window's last frame is written there.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

#include "game_fixture.h"
#include "minigame/platform.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/screenshot.h"
#include "platform/resource/texture.h"
#include "platform/window/sdl_window.h"

namespace {

class GameWindowTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    std::string error;
    auto window = platform::SdlWindow::Open({}, error);
    ASSERT_TRUE(window) << error;
    platform::SdlWindow* events = window.get();
    auto renderer = platform::GlRenderer::Create(std::move(window), *engine, error);
    ASSERT_TRUE(renderer) << error;
    engine->SetRenderer(std::move(renderer));
    engine->AddFrameHook(platform::FrameStage::kInput,
                         [this, events] { events->PumpEvents(*engine); });
    events->PumpEvents(*engine);
  }
  static void Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x, e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x, e.button.y = y;
    }
    SDL_PushEvent(&e);
  }
};

TEST_F(GameWindowTest, TheMouseHoldsAndSteersTheFigureOntoTwelvePlatforms) {
  MakeFigureHolder(/*sample=*/true);
  OpenGame();
  ASSERT_EQ(engine->screen().width(), 540);
  ASSERT_EQ(engine->screen().height(), 960);
  const int y = 650;  // window pixels from the top, below the figure
  Mouse(SDL_MOUSEBUTTONDOWN, 270, y);
  engine->Step();
  ASSERT_TRUE(game().gameIsStarted);
  float aimed = 0;
  for (int frame = 0; frame < 3000 && game().point < 12 && !game().isGameOver; ++frame) {
    for (sculptora::Platform* p : engine->scenes().FindAll<sculptora::Platform>())
      if (std::abs(p->transform().position().z - game().posZTarget) < 0.01f)
        aimed = p->transform().position().x;
    Mouse(SDL_MOUSEMOTION, static_cast<int>((aimed / 10 + 0.5f) * 540), y);
    engine->Step();
  }
  EXPECT_EQ(game().point, 12);
  EXPECT_FALSE(game().isGameOver);
  EXPECT_NEAR(figureRoot().transform().position().x, aimed, 0.6f) << "the figure follows the mouse";
  if (const char* folder = std::getenv("SCULPTORA_GAME_PICTURES")) {
    EXPECT_FALSE(
        platform::WriteScreenshotPng(*engine, std::filesystem::path(folder) / "game-window.png"));
  }
  // Letting go freezes the sideways place; the run goes on to its end.
  Mouse(SDL_MOUSEBUTTONUP, static_cast<int>((aimed / 10 + 0.5f) * 540), y);
  engine->RunFrames(3);
  const float x = figureRoot().transform().position().x;
  engine->RunFrames(6);
  EXPECT_EQ(figureRoot().transform().position().x, x);
}

}  // namespace
