// The SDL window as the engine's input, on the display the tests run under
// (Xvfb in CI); skipped where there is none.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/render/gl_renderer.h"
#include "platform/resource/texture.h"
#include "platform/window/sdl_window.h"
#include "test_support.h"

using platform::Key;
using platform::TouchPhase;
using platform::Vec2;

namespace {

// Puts hand-made SDL events into SDL's queue and checks what the engine makes of them. A test
// queues events through the static helpers, calls Frame, which pumps the queue into the engine and
// then steps it, and reads the touches, keys or screen size of that frame. SDL counts y from the
// top and the engine from the bottom, so on the 960 high window a mouse y becomes 960 - y.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping or failing in SetUp keeps the test body from running, so the tests can use `window`
    // without checking it.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    std::string error;
    window = platform::SdlWindow::Open({}, error);
    ASSERT_TRUE(window) << error;
  }

  // SDL_PushEvent copies the event and returns 1 when it was queued; 0 means that a filter dropped
  // it, and a negative value is an error.
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static void Button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x, e.button.y = y;
    Push(e);
  }
  static void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x, e.motion.y = y;
    Push(e);
  }
  static void KeyEvent(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    Push(e);
  }
  void Frame() {
    // Pumping comes first, so that the step sees this frame's events and not those of the frame
    // before.
    window->PumpEvents(*engine);
    engine->Step();
  }

  testing_support::TestEngine engine;
  std::unique_ptr<platform::SdlWindow> window;
};

TEST_F(WindowTest, TheScreenIsTheWindowsPixelSize) {
  Frame();
  EXPECT_EQ(engine->screen().width(), 540);
  EXPECT_EQ(engine->screen().height(), 960);
}

TEST_F(WindowTest, TheMouseIsTheFirstFingerCountedFromTheBottom) {
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100);
  Frame();
  ASSERT_EQ(engine->input().touchCount(), 1);
  EXPECT_EQ(engine->input().GetTouch(0).phase, TouchPhase::kBegan);
  EXPECT_EQ(engine->input().GetTouch(0).position, Vec2(100, 860));
  Motion(120, 90);
  Frame();
  ASSERT_EQ(engine->input().touchCount(), 1);
  EXPECT_EQ(engine->input().GetTouch(0).phase, TouchPhase::kMoved);
  // The mouse went from y 100 to 90, which is 860 to 870 from the bottom: moving up gives a
  // positive 10.
  EXPECT_EQ(engine->input().GetTouch(0).deltaPosition, Vec2(20, 10));
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 120, 90);
  Frame();
  // An ended touch stays in the list for the frame that reports it and is gone in the next.
  ASSERT_EQ(engine->input().touchCount(), 1);
  EXPECT_EQ(engine->input().GetTouch(0).phase, TouchPhase::kEnded);
  Frame();
  EXPECT_EQ(engine->input().touchCount(), 0);
}

TEST_F(WindowTest, ControlDragPinchesAboutWhereItBegan) {
  SDL_SetModState(KMOD_LCTRL);
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 270, 480);
  Frame();
  // Control is let go before the mouse moves: it counts when the button goes down, and the pinch
  // lasts until the button goes up.
  SDL_SetModState(KMOD_NONE);
  Motion(300, 440);
  Frame();
  ASSERT_EQ(engine->input().touchCount(), 2);
  const auto& a = engine->input().GetTouch(0);
  const auto& b = engine->input().GetTouch(1);
  // The first finger is the mouse, at 960 - 440 = 520. The second is 2 * 270 - 300 = 240 and 2 *
  // 480 - 520 = 440.
  EXPECT_EQ(a.position, Vec2(300, 520));
  EXPECT_EQ(b.position, Vec2(240, 440));  // mirrored about (270, 480)
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 300, 440);
  Frame();
  EXPECT_EQ(engine->input().GetTouch(0).phase, TouchPhase::kEnded);
  EXPECT_EQ(engine->input().GetTouch(1).phase, TouchPhase::kEnded);
}

TEST_F(WindowTest, EscapeIsBackAndClosingTheWindowQuits) {
  KeyEvent(SDL_KEYDOWN, SDLK_ESCAPE);
  Frame();
  EXPECT_TRUE(engine->input().GetKeyDown(Key::kEscape));
  KeyEvent(SDL_KEYUP, SDLK_ESCAPE);
  Frame();
  EXPECT_TRUE(engine->input().GetKeyUp(Key::kEscape));
  EXPECT_FALSE(engine->quitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  Frame();
  EXPECT_TRUE(engine->quitRequested());
}

TEST_F(WindowTest, ALandscapeSceneTurnsTheWindow) {
  engine->screen().set_orientation(platform::ScreenOrientation::kLandscapeLeft);
  Frame();
  Frame();  // the window manager's answer may take a round
  EXPECT_EQ(engine->screen().width(), 960);
  EXPECT_EQ(engine->screen().height(), 540);
}

TEST_F(WindowTest, TheRendererDrawsIntoTheWindow) {
  std::string error;
  // The renderer takes over the window and leaves the fixture's pointer empty, so Frame can't be
  // called from here on; the test steps the engine itself.
  auto renderer = platform::GlRenderer::Create(std::move(window), *engine, error);
  ASSERT_TRUE(renderer) << error;
  // Kept before ownership moves to the engine; it stays valid as long as the engine holds this
  // renderer.
  platform::GlRenderer* gl = renderer.get();
  engine->SetRenderer(std::move(renderer));
  engine->Step();
  auto shot = gl->Screenshot(*engine);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width(), engine->screen().width());
  EXPECT_EQ(shot->height(), engine->screen().height());
}

}  // namespace
