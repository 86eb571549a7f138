// SdlWindow: the app's window on SDL2, with its GL context, turning the
// window's events into the engine's input:
// - the mouse acts as the first finger (and moves the pointer); with Ctrl
//   held, a drag becomes a two-finger pinch about the point where it began;
// - the right mouse button and the pointer's movement are the pointer's;
// - keys (Escape is the Back key) and typed text go to input and the UI;
// - closing the window quits; its pixel size is the screen's size.
#pragma once

#include <memory>
#include <string>

#include "platform/core/device.h"
#include "platform/core/math.h"
#include "platform/render/gl_context.h"

namespace platform {

class Engine;

struct WindowOptions {
  int width = 540;
  int height = 960;
  std::string title = "Sculptora";
  bool vsync = true;
};

class SdlWindow : public GlContext {
 public:
  // Null (with `error`) when there is no display or no GL 3.3.
  static std::unique_ptr<SdlWindow> Open(const WindowOptions& options, std::string& error);
  ~SdlWindow() override;

  bool MakeCurrent() override;
  void Present() override;
  bool hasWindow() const override { return true; }

  // Moves the window's events into the engine (an engine frame hook).
  void PumpEvents(Engine& engine);

  // For native views kept over the window (the desktop web view): its X11
  // window (0 on other video drivers), where its client area is on the
  // screen in points, and points per screen pixel.
  unsigned long x11Window() const;
  void ClientArea(int& x, int& y, float& points_per_pixel) const;

 private:
  SdlWindow() = default;
  void FollowOrientation(ScreenOrientation orientation);
  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  bool mouse_down_ = false;
  bool pinching_ = false;
  Vec2 pinch_centre_{0, 0};
  ScreenOrientation orientation_ = ScreenOrientation::kPortrait;
};

}  // namespace platform
