/*
 * Opens an SDL2 window with an OpenGL 3.3 core context and feeds its events to the engine. Open
 * builds the object step by step and hands it out only with both window and context in place; the
 * destructor takes down whatever part was built. PumpEvents first applies a changed orientation
 * and reports the drawable size to the engine's screen, then empties SDL's queue, turning window
 * points into screen pixels on the way. The left button's state is kept in members, so a drag or
 * pinch carries on from one call to the next.
 */
#include "platform/window/sdl_window.h"

#include <SDL.h>

#include "platform/engine/engine.h"
#include "platform/ui/ui_system.h"

namespace platform {

namespace {

// Keys with no counterpart give nullopt, and PumpEvents then reports nothing. The right Ctrl key
// is one of these, though it still starts a pinch, which is decided from the modifier state.
std::optional<Key> KeyOf(SDL_Keycode k) {
  switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::kEscape;
    case SDLK_SPACE: return Key::kSpace;
    case SDLK_RETURN: return Key::kReturn;
    case SDLK_BACKSPACE: return Key::kBackspace;
    case SDLK_TAB: return Key::kTab;
    case SDLK_LSHIFT: return Key::kLeftShift;
    case SDLK_RSHIFT: return Key::kRightShift;
    case SDLK_LCTRL: return Key::kLeftControl;
    case SDLK_UP: return Key::kUp;
    case SDLK_DOWN: return Key::kDown;
    case SDLK_LEFT: return Key::kLeft;
    case SDLK_RIGHT: return Key::kRight;
    default: break;
  }
  // Letters and digits are mapped by offset, so kA to kZ and k0 to k9 must stay consecutive and in
  // order in Key. SDLK_c is 2 past SDLK_a and becomes kA + 2.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::kA) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::k0) + (k - SDLK_0));
  return std::nullopt;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowOptions& options, std::string& error) {
  // When this fails no SdlWindow exists yet, so no destructor runs and SDL_QuitSubSystem is not
  // called for a start that did not happen.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display for a window: ") + SDL_GetError();
    return nullptr;
  }
  // SDL uses these attributes when it creates the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // From here an early return destroys w, whose destructor also balances the SDL_InitSubSystem
  // above. The private constructor rules out make_unique.
  std::unique_ptr<SdlWindow> w(new SdlWindow());
  w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                options.width, options.height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w->window_) {
    error = std::string("the window cannot be opened: ") + SDL_GetError();
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(static_cast<SDL_Window*>(w->window_));
  if (!w->context_) {
    error = std::string("no OpenGL 3.3 context for the window: ") + SDL_GetError();
    return nullptr;
  }
  // This acts on the current context, which SDL_GL_CreateContext has just set. The result is not
  // checked: a driver that refuses the interval does not keep the window from opening.
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  SDL_StartTextInput();
  return w;
}

// The context goes before its window, and the video subsystem last. Either pointer may be null
// when Open gave up halfway.
SdlWindow::~SdlWindow() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::MakeCurrent() {
  return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) == 0;
}

// Acts only when the orientation changes, so a size the user drags the window to is kept in
// between. A 540 x 960 window becomes 960 x 540 when landscape is asked for; going on from left to
// right landscape finds it wide already and leaves it alone. Values that are neither landscape nor
// portrait are just remembered.
void SdlWindow::FollowOrientation(ScreenOrientation orientation) {
  const bool landscape = orientation == ScreenOrientation::kLandscapeLeft ||
                         orientation == ScreenOrientation::kLandscapeRight;
  const bool portrait = orientation == ScreenOrientation::kPortrait ||
                        orientation == ScreenOrientation::kPortraitUpsideDown;
  if (orientation == orientation_ || (!landscape && !portrait)) {
    orientation_ = orientation;
    return;
  }
  orientation_ = orientation;
  // A phone turned on its side: the window swaps its sides when the app
  // asks for the other orientation.
  auto* window = static_cast<SDL_Window*>(window_);
  int lw = 0, lh = 0;
  SDL_GetWindowSize(window, &lw, &lh);
  if ((landscape && lw < lh) || (portrait && lw > lh)) SDL_SetWindowSize(window, lh, lw);
}

void SdlWindow::ClientArea(int& x, int& y, float& points_per_pixel) const {
  auto* window = static_cast<SDL_Window*>(window_);
  SDL_GetWindowPosition(window, &x, &y);
  int w = 0, h = 0, lw = 0, lh = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  SDL_GetWindowSize(window, &lw, &lh);
  // The inverse of the scale in PumpEvents: 540 points shown with 1080 pixels give 0.5. A width of
  // zero gives 1 instead of a division by zero.
  points_per_pixel = w > 0 ? static_cast<float>(lw) / w : 1;
}

void SdlWindow::Present() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_)); }

void SdlWindow::PumpEvents(Engine& engine) {
  auto* window = static_cast<SDL_Window*>(window_);
  FollowOrientation(engine.screen().orientation());
  int w = 0, h = 0, lw = 0, lh = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  SDL_GetWindowSize(window, &lw, &lh);
  // The screen gets its size before any event is read, so touches are reported against the same
  // height that at() flips them with.
  engine.screen().SetSize(w, h);
  // With a 540 x 960 window and a 1080 x 1920 drawable both scales are 2, and the window point
  // (100, 200) becomes (200, 1920 - 400) = (200, 1520).
  const float sx = lw > 0 ? static_cast<float>(w) / lw : 1, sy = lh > 0 ? static_cast<float>(h) / lh : 1;
  // Window points (top-left origin) to screen pixels (bottom-left origin).
  auto at = [&](int x, int y) { return Vec2(x * sx, static_cast<float>(h) - y * sy); };
  Input& input = engine.input();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: engine.application().Quit(); break;
      case SDL_KEYDOWN:
        // Auto-repeat is dropped, so a held key gives one KeyDown; repeated characters still
        // arrive as SDL_TEXTINPUT.
        if (!e.key.repeat)
          if (auto k = KeyOf(e.key.keysym.sym)) input.KeyDown(*k);
        break;
      case SDL_KEYUP:
        if (auto k = KeyOf(e.key.keysym.sym)) input.KeyUp(*k);
        break;
      case SDL_TEXTINPUT: engine.ui().TypeText(e.text.text); break;
      case SDL_MOUSEBUTTONDOWN: {
        Vec2 p = at(e.button.x, e.button.y);
        if (e.button.button == SDL_BUTTON_LEFT && !mouse_down_) {
          mouse_down_ = true;
          // Ctrl is read only at the press. Letting go of it during the drag does not end the
          // pinch, and pressing it later does not start one.
          pinching_ = (SDL_GetModState() & KMOD_CTRL) != 0;
          pinch_centre_ = p;
          input.TouchDown(0, p);
          // Both fingers start on the same point, since the mirror image of p about the centre p
          // is p itself.
          if (pinching_) input.TouchDown(1, p);
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
          input.PointerButton(1, true);
        }
        break;
      }
      case SDL_MOUSEBUTTONUP: {
        Vec2 p = at(e.button.x, e.button.y);
        if (e.button.button == SDL_BUTTON_LEFT && mouse_down_) {
          mouse_down_ = false;
          input.TouchUp(0, p);
          // Must come before pinching_ is cleared, or finger 1 would stay down. With the centre at
          // (300, 400) and the mouse let go at (320, 410), it lifts at (280, 390).
          if (pinching_) input.TouchUp(1, pinch_centre_ * 2.0f - p);
          pinching_ = false;
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
          input.PointerButton(1, false);
        }
        break;
      }
      case SDL_MOUSEMOTION: {
        Vec2 p = at(e.motion.x, e.motion.y);
        input.PointerMove(p);
        if (mouse_down_) {
          input.TouchMove(0, p);
          // The second finger mirrors the first about the pinch's centre.
          if (pinching_) input.TouchMove(1, pinch_centre_ * 2.0f - p);
        }
        break;
      }
      default: break;
    }
  }
}

}  // namespace platform
