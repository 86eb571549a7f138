/*
 * Turns render-point callbacks into timed video frames. Create refuses early when something needed
 * is missing, and registers OnRender only once the reader exists. Each callback first passes
 * finished read-backs to the recorder, then starts another if the clock has reached next_due_.
 * Dispose removes the callback before it drains the reader, so no new picture starts while the
 * last ones are delivered.
 */
#include "platform/media/camera_input.h"

#include <cmath>

#include "platform/core/engine_core.h"
#include "platform/media/media_services.h"
#include "platform/media/mp4_recorder.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"

namespace platform {

namespace {
constexpr double kDueEpsilon = 1e-6;
}

std::unique_ptr<CameraInput> CameraInput::Create(EngineCore& engine, const std::shared_ptr<Mp4Recorder>& recorder,
                                                 const std::shared_ptr<RealtimeClock>& clock,
                                                 std::vector<WeakRef<Camera>> cameras, std::string& error) {
  if (!recorder || recorder->disposed() || !clock) {
    error = "the camera input needs a running recorder and a clock";
    return nullptr;
  }
  bool any = false;
  for (const auto& c : cameras) any = any || static_cast<bool>(c);
  if (!any) {
    error = "there is no camera to record";
    return nullptr;
  }
  MediaServices& media = engine.service<MediaServices>();
  if (!media.ensurePictureRenderer || !media.ensurePictureRenderer()) {
    error = "there is no GL renderer to record with";
    return nullptr;
  }
  const VideoFormat& f = recorder->format();
  auto reader = engine.service<Renderer>().OpenFrameReader(f.width, f.height);
  if (!reader) {
    error = "the renderer cannot read video frames back";
    return nullptr;
  }
  std::unique_ptr<CameraInput> input(new CameraInput(engine, recorder, clock, std::move(cameras)));
  input->reader_ = std::move(reader);
  CameraInput* raw = input.get();
  // The callback holds a bare pointer; it stays valid because Dispose, which the destructor also
  // runs, removes the hook.
  input->hook_ = media.AddRenderCallback([raw] { raw->OnRender(); });
  return input;
}

CameraInput::~CameraInput() { Dispose(); }

// With `wait` false it takes just the pictures already read back; with true it blocks until the
// reader has none left.
void CameraInput::Hand(Mp4Recorder& recorder, bool wait) {
  while (reader_->ready(engine_, wait)) {
    uint8_t* buffer = recorder.AcquireFrame();  // null: dropped (counted by the recorder)
    auto timestamp = reader_->Collect(engine_, buffer, wait);
    // Without a timestamp the buffer must go back, since AcquireFrame gives out one at a time.
    if (buffer && timestamp) recorder.CommitFrame(*timestamp);
    else if (buffer) recorder.ReleaseFrame();
  }
}

void CameraInput::OnRender() {
  if (disposed_) return;
  auto recorder = recorder_.lock();
  auto clock = clock_.lock();
  if (!recorder || recorder->disposed() || !clock) return;
  // Runs even when no new picture is due, so a finished one is not held until the next due time.
  Hand(*recorder, false);
  const double now = clock->Timestamp();
  if (now + kDueEpsilon < next_due_) return;
  std::vector<Camera*> cameras;
  for (const auto& c : cameras_)
    if (c) cameras.push_back(c.get());
  if (cameras.empty()) return;
  // Both buffers still in flight: the older one is handed over first.
  if (!reader_->Render(engine_, cameras, now)) {
    Hand(*recorder, true);
    if (!reader_->Render(engine_, cameras, now)) return;
  }
  ++rendered_;
  const int fps = recorder->format().frameRate;
  // The start of the next slot, not now plus an interval: at 30 fps, now = 0.05 gives (1 + 1) / 30
  // = 0.0667. After a long stall one picture is taken, not a burst.
  next_due_ = (std::floor(now * fps + kDueEpsilon) + 1) / fps;
}

void CameraInput::Dispose() {
  if (disposed_) return;
  disposed_ = true;
  engine_.service<MediaServices>().RemoveRenderCallback(hook_);
  auto recorder = recorder_.lock();
  // Dispose this input before the recorder, or the pictures in flight and the end time are
  // dropped.
  if (recorder && !recorder->disposed()) {
    Hand(*recorder, true);
    if (auto clock = clock_.lock()) recorder->EndInput(clock->Timestamp());
  }
  reader_.reset();
}

}  // namespace platform
