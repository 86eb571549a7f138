// Pictures of cameras alone (no canvases, no GUI), for photos and videos:
// a photo is read back at once; video frames go through two pixel-pack
// buffers in turn, each mapped a frame after its read, so the frame loop
// never waits for the GPU. When a video asks for just the cameras the frame
// draws anyway, in the screen's shape, its picture is copied from the
// frame's own camera pass (before the canvases go on top) instead of
// drawing the scene a second time. Whatever a camera draws as its
// background (sky, clear colour, a video background) is part of its pass
// and so of these pictures.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/engine_core.h"
#include "platform/render/camera.h"
#include "platform/render/gl_renderer.h"

namespace platform {

namespace {

// GL's rows start at the bottom; pictures start at the top.
void CopyFlipped(const uint8_t* bottom_up, uint8_t* top_down, int width, int height) {
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(top_down + static_cast<size_t>(y) * stride,
                bottom_up + static_cast<size_t>(height - 1 - y) * stride, stride);
}

}  // namespace

namespace {

void KeepLiveByDepth(std::vector<Camera*>& cameras) {
  std::erase_if(cameras, [](Camera* c) { return !c->isActiveAndEnabled(); });
  std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
}

}  // namespace

std::vector<Camera*> GlRenderer::FrameCameras(EngineCore& core) {
  std::vector<Camera*> cameras;
  core.scenes().CollectByRole(cameras);
  KeepLiveByDepth(cameras);
  return cameras;
}

void GlRenderer::GatherScene(EngineCore& core) {
  scene_.cameras.clear();
  scene_.renderers.clear();
  scene_.terrains.clear();
  core.scenes().CollectByRole(scene_.cameras, scene_.renderers, scene_.terrains);
  KeepLiveByDepth(scene_.cameras);
}

void GlRenderer::DrawCameras(EngineCore& core, const std::vector<Camera*>& cameras,
                             Target& target) {
  GatherScene(core);
  std::vector<Camera*> live;
  for (Camera* c : cameras)
    if (c && c->isActiveAndEnabled()) live.push_back(c);
  std::stable_sort(live.begin(), live.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  DrawCameraList(core, live, target);
}

std::shared_ptr<Texture2D> GlRenderer::RenderCameras(EngineCore& core, const std::vector<Camera*>& cameras,
                                                     int width, int height) {
  if (width <= 0 || height <= 0 || !context_->MakeCurrent()) return nullptr;
  Target target;
  std::shared_ptr<Texture2D> picture;
  if (EnsureTarget(target, width, height)) {
    DrawCameras(core, cameras, target);
    picture = Read(target, "camera picture");
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  FreeTarget(target);
  return picture;
}

class GlRenderer::GlFrameReader : public CameraFrameReader {
 public:
  GlFrameReader(GlRenderer& renderer, int width, int height)
      : renderer_(renderer), alive_(renderer.alive_), width_(width), height_(height) {}

  bool Init() {
    if (!renderer_.EnsureTarget(target_, width_, height_)) return false;
    glGenBuffers(2, pbo_);
    renderer_.live_.buffers += 2;
    for (GLuint b : pbo_) {
      glBindBuffer(GL_PIXEL_PACK_BUFFER, b);
      glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes()), nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer_.frame_readers_.push_back(this);
    return true;
  }

  ~GlFrameReader() override {
    if (alive_.expired()) return;
    std::erase(renderer_.frame_readers_, this);
    if (!renderer_.context_->MakeCurrent()) return;
    if (pbo_[0]) {
      glDeleteBuffers(2, pbo_);
      renderer_.live_.buffers -= 2;
    }
    renderer_.FreeTarget(target_);
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  bool pending() const override { return slots_[0].busy || slots_[1].busy; }
  bool ready(EngineCore& core, bool wait) const override {
    int oldest = Oldest();
    if (oldest < 0) return false;
    const Slot& slot = slots_[oldest];
    // A copy asked of a frame that was never drawn is dropped.
    if (!slot.read && slot.frame < core.time().frameCount()) return true;
    return slot.read && (wait || slot.frame < core.time().frameCount());
  }

  bool Render(EngineCore& core, const std::vector<Camera*>& cameras, double timestamp) override {
    Slot& slot = slots_[next_];
    if (slot.busy || alive_.expired()) return false;
    slot = {true, false, timestamp, core.time().frameCount(), ++sequence_};
    if (FromFramePass(core, cameras)) {
      copy_pending_ = next_;
    } else {
      if (!renderer_.context_->MakeCurrent()) {
        slot.busy = false;
        return false;
      }
      renderer_.DrawCameras(core, cameras, target_);
      ReadInto(next_, target_.fbo);
    }
    next_ ^= 1;
    return true;
  }

  std::optional<double> Collect(EngineCore& core, uint8_t* rgba, bool wait) override {
    if (!ready(core, wait)) return std::nullopt;
    const int oldest = Oldest();
    Slot& slot = slots_[oldest];
    slot.busy = false;
    if (copy_pending_ == oldest) copy_pending_ = -1;
    if (!slot.read || alive_.expired() || !renderer_.context_->MakeCurrent()) return std::nullopt;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo_[oldest]);
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes()), GL_MAP_READ_BIT);
    if (mapped && rgba) CopyFlipped(static_cast<const uint8_t*>(mapped), rgba, width_, height_);
    if (mapped) glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (!mapped) return std::nullopt;
    return slot.timestamp;
  }

  // The renderer's frame, after its camera pass into `screen`.
  void CopyFrom(const Target& screen) {
    if (copy_pending_ < 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, screen.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_.fbo);
    glBlitFramebuffer(0, 0, screen.width, screen.height, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      screen.width == width_ && screen.height == height_ ? GL_NEAREST : GL_LINEAR);
    ReadInto(copy_pending_, target_.fbo);
    // The frame goes on drawing its canvases into the screen.
    glBindFramebuffer(GL_FRAMEBUFFER, screen.fbo);
    copy_pending_ = -1;
  }

 private:
  struct Slot {
    bool busy = false;
    bool read = false;  // the read into its buffer has been issued
    double timestamp = 0;
    int64_t frame = 0;
    uint64_t sequence = 0;
  };

  // True when this frame's own camera pass is the picture asked for: the
  // renderer draws frames, the cameras are exactly the frame's, and the
  // screen has the video's shape.
  bool FromFramePass(EngineCore& core, const std::vector<Camera*>& cameras) const {
    if (!renderer_.draw_frames_ || copy_pending_ >= 0 || !core.inFrame()) return false;
    const int sw = core.screen().width(), sh = core.screen().height();
    if (sw <= 0 || sh <= 0 || std::abs(static_cast<double>(sw) * height_ - static_cast<double>(sh) * width_) > sh)
      return false;
    std::vector<Camera*> wanted;
    for (Camera* c : cameras)
      if (c && c->isActiveAndEnabled()) wanted.push_back(c);
    std::stable_sort(wanted.begin(), wanted.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return wanted == FrameCameras(core);
  }

  void ReadInto(int slot, unsigned fbo) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo_[slot]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    slots_[slot].read = true;
  }

  int Oldest() const {
    int oldest = -1;
    for (int i = 0; i < 2; ++i)
      if (slots_[i].busy && (oldest < 0 || slots_[i].sequence < slots_[oldest].sequence)) oldest = i;
    return oldest;
  }
  size_t bytes() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4; }

  GlRenderer& renderer_;
  std::weak_ptr<char> alive_;
  int width_, height_;
  Target target_;
  GLuint pbo_[2] = {0, 0};
  Slot slots_[2];
  int next_ = 0;
  int copy_pending_ = -1;  // the slot waiting for this frame's camera pass
  uint64_t sequence_ = 0;
};

void GlRenderer::CopyCameraPassToReaders(const Target& screen) {
  for (GlFrameReader* reader : frame_readers_) reader->CopyFrom(screen);
}

std::unique_ptr<CameraFrameReader> GlRenderer::OpenFrameReader(int width, int height) {
  if (width <= 0 || height <= 0 || !context_->MakeCurrent()) return nullptr;
  auto reader = std::make_unique<GlFrameReader>(*this, width, height);
  if (!reader->Init()) return nullptr;
  return reader;
}

}  // namespace platform
