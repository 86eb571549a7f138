// The SDL window's X11 handle, apart from the rest of the window: Xlib's
// macros (Status, Bool, None, ...) must not meet the engine's headers.
#include "platform/window/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace platform {

unsigned long SdlWindow::x11Window() const {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window_), &info) && info.subsystem == SDL_SYSWM_X11)
    return static_cast<unsigned long>(info.info.x11.window);
#endif
  return 0;
}

}  // namespace platform
