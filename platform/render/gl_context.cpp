/*
 * Makes an OpenGL 3.3 core context through EGL with no surface bound, so drawing has to go to
 * framebuffer objects. Create finds and initialises a display, counts itself as a user of it, then
 * makes the context and binds it. The destructor undoes these steps in reverse and shares the
 * mutex-guarded count with Create.
 */
#include "platform/render/gl_context.h"

#include <epoxy/egl.h>

#include <mutex>

namespace platform {
namespace {

// EGL has one display object per process: eglTerminate on it ends every
// context made on it, so it is terminated only when the last headless
// context goes.
std::mutex display_users_mutex;
int display_users = 0;

}  // namespace

std::unique_ptr<HeadlessGlContext> HeadlessGlContext::Create(std::string& error) {
  std::unique_ptr<HeadlessGlContext> c(new HeadlessGlContext());
  EGLDisplay display = EGL_NO_DISPLAY;
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    error = "no EGL display for headless rendering";
    return nullptr;
  }
  {
    std::lock_guard lock(display_users_mutex);
    // Counted once eglInitialize has succeeded, with display_ set right after: an earlier return
    // leaves the destructor nothing to undo, and a later one gives the count back through it.
    ++display_users;
  }
  c->display_ = display;
  // EGL creates contexts for the bound API, which is OpenGL ES unless changed.
  eglBindAPI(EGL_OPENGL_API);
  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  eglChooseConfig(display, config_attributes, &config, 1, &count);
  const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                       EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                       EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                        context_attributes);
  if (context == EGL_NO_CONTEXT) {
    error = "no headless OpenGL 3.3 context";
    return nullptr;
  }
  c->context_ = context;
  if (!c->MakeCurrent()) {
    error = "the headless OpenGL context cannot be made current";
    return nullptr;
  }
  return c;
}

HeadlessGlContext::~HeadlessGlContext() {
  if (display_) {
    // A context that is still current is not really destroyed until it is released, so it is
    // unbound first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display_, context_);
    std::lock_guard lock(display_users_mutex);
    if (--display_users == 0) eglTerminate(display_);
  }
}

bool HeadlessGlContext::MakeCurrent() {
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

}  // namespace platform
