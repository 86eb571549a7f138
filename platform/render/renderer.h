// Renderer: draws a frame — every camera, then the canvases, then the
// immediate-mode GUI — and takes pictures of it. The GL renderer draws with
// OpenGL 3.3 (the subset GLES 3 also has); the null renderer draws nothing,
// for runs and tests that need no pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Camera;
class EngineCore;
class Mesh;
class Texture2D;

// Video frames of a list of cameras, read back without stalling the frame:
// each picture is rendered into an off-screen target and copied into one of
// two pixel-pack buffers in turn, and handed over a frame later, when the
// GPU has long finished it.
class CameraFrameReader {
 public:
  virtual ~CameraFrameReader() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Renders `cameras` (no canvases, no GUI) and starts reading the picture.
  virtual bool Render(EngineCore& core, const std::vector<Camera*>& cameras, double timestamp) = 0;
  // True when a picture is being read.
  virtual bool pending() const = 0;
  // True when Collect would hand a picture over now.
  virtual bool ready(EngineCore& core, bool wait) const = 0;
  // Hands over the oldest picture read in an earlier frame (with `wait`,
  // also one of this frame) into `rgba` (width x height x 4, rows from the
  // top; null drops the picture) and gives its timestamp.
  virtual std::optional<double> Collect(EngineCore& core, uint8_t* rgba, bool wait) = 0;
};

struct CaptureOptions {
  int width = 0;   // 0: the screen's size
  int height = 0;
  bool with_ui = true;  // the canvases and the GUI over the cameras
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual bool drawsPixels() const = 0;
  // True when the frame's pixels are drawn by CPU threads (a software GL
  // driver): background work then steps aside while a frame is drawn.
  virtual bool drawsOnCpu() const { return false; }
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
  // A picture of `cameras` alone (no canvases, no GUI), read back at once;
  // null when this renderer draws no pixels.
  virtual std::shared_ptr<Texture2D> RenderCameras(EngineCore&, const std::vector<Camera*>&, int /*width*/,
                                                   int /*height*/) {
    return nullptr;
  }
  virtual std::unique_ptr<CameraFrameReader> OpenFrameReader(int /*width*/, int /*height*/) { return nullptr; }
};

class NullRenderer : public Renderer {
 public:
  bool drawsPixels() const override { return false; }
  void RenderFrame(EngineCore&) override {}
  std::shared_ptr<Texture2D> Capture(EngineCore&, const CaptureOptions&) override { return nullptr; }
  std::shared_ptr<Texture2D> Screenshot(EngineCore&) override { return nullptr; }
};

}  // namespace platform
