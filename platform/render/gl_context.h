// The GL contexts the renderer can draw in: a window's (platform/window) or
// a headless one (EGL on Mesa's surfaceless platform: no display needed),
// whose "screen" is an off-screen framebuffer.
#pragma once

#include <memory>
#include <string>

namespace platform {

class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual bool MakeCurrent() = 0;
  // Shows the frame; nothing for a headless context.
  virtual void Present() = 0;
  // True when the screen is the window's own framebuffer.
  virtual bool hasWindow() const = 0;
};

class HeadlessGlContext : public GlContext {
 public:
  // Null (with `error`) when no headless GL 3.3 context can be made.
  static std::unique_ptr<HeadlessGlContext> Create(std::string& error);
  ~HeadlessGlContext() override;
  bool MakeCurrent() override;
  void Present() override {}
  bool hasWindow() const override { return false; }

 private:
  HeadlessGlContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace platform
