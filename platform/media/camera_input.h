// CameraInput: feeds a recorder with pictures of cameras. Once per frame,
// at the render point and only when a frame is due on the recording's
// clock, it renders the cameras (no canvases, no GUI) at the video's size
// and hands the picture over a frame later, without stalling. The
// recorder, the clock and the cameras are held weakly: a camera that is
// gone is left out, a recorder that is gone ends the input. Disposal hands
// over the last picture and tells the recorder where the input ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/render/renderer.h"
#include "platform/media/realtime_clock.h"

namespace platform {

class Camera;
class EngineCore;
class Mp4Recorder;

class CameraInput {
 public:
  // Null with `error` when there is no camera or nothing to render with.
  static std::unique_ptr<CameraInput> Create(EngineCore& engine, const std::shared_ptr<Mp4Recorder>& recorder,
                                             const std::shared_ptr<RealtimeClock>& clock,
                                             std::vector<WeakRef<Camera>> cameras, std::string& error);
  ~CameraInput();
  CameraInput(const CameraInput&) = delete;
  CameraInput& operator=(const CameraInput&) = delete;

  void Dispose();
  int framesRendered() const { return rendered_; }

 private:
  CameraInput(EngineCore& engine, std::weak_ptr<Mp4Recorder> recorder, std::weak_ptr<RealtimeClock> clock,
              std::vector<WeakRef<Camera>> cameras)
      : engine_(engine), recorder_(std::move(recorder)), clock_(std::move(clock)), cameras_(std::move(cameras)) {}
  void OnRender();
  void Hand(Mp4Recorder& recorder, bool wait);

  EngineCore& engine_;
  std::weak_ptr<Mp4Recorder> recorder_;
  std::weak_ptr<RealtimeClock> clock_;
  std::vector<WeakRef<Camera>> cameras_;
  std::unique_ptr<CameraFrameReader> reader_;
  int hook_ = 0;
  double next_due_ = 0;
  int rendered_ = 0;
  bool disposed_ = false;
};

}  // namespace platform
