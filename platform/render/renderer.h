// Renderer: draws a frame — every camera, then the canvases, then the
// immediate-mode GUI — and takes pictures of it. The GL renderer draws with
// OpenGL 3.3 (the subset GLES 3 also has); the null renderer draws nothing,
// for runs and tests that need no pixels.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

class EngineCore;
class Mesh;
class Texture2D;

struct CaptureOptions {
  int width = 0;   // 0: the screen's size
  int height = 0;
  bool with_ui = true;  // the canvases and the GUI over the cameras
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual bool drawsPixels() const = 0;
  // Engine frame point.
  virtual void RenderFrame(EngineCore& core) = 0;
  // A picture of the scene as it stands now, drawn into an off-screen
  // target; null when this renderer draws no pixels.
  virtual std::shared_ptr<Texture2D> Capture(EngineCore& core, const CaptureOptions& options) = 0;
  // What the screen showed at the end of the last frame.
  virtual std::shared_ptr<Texture2D> Screenshot(EngineCore& core) = 0;
  // Makes the GPU copy now, ahead of the first draw (a loader that has a
  // picture before the rest of its object takes the upload out of that
  // frame). Nothing for a renderer without a GPU.
  virtual void Prepare(const std::shared_ptr<Texture2D>&) {}
  virtual void Prepare(const std::shared_ptr<Mesh>&) {}
};

class NullRenderer : public Renderer {
 public:
  bool drawsPixels() const override { return false; }
  void RenderFrame(EngineCore&) override {}
  std::shared_ptr<Texture2D> Capture(EngineCore&, const CaptureOptions&) override { return nullptr; }
  std::shared_ptr<Texture2D> Screenshot(EngineCore&) override { return nullptr; }
};

}  // namespace platform
