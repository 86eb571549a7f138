// Camera feeds: where the AR tracking component's frames come from. The
// setting "ar.feed" names one:
//   camera, camera:/dev/videoN   a webcam (V4L2 through OpenCV's VideoCapture)
//   video:FILE                   a video file (FFmpeg through VideoCapture),
//                                relative to the streaming assets, timed on
//                                the engine clock and looping; a JSON sidecar
//                                beside it (same name, ".json") gives the
//                                intrinsics and every frame's true camera pose
//   test-room                    the test room, drawn on the CPU, seen from a
//                                swaying phone 1.4 m up (exact camera poses)
//   scripted                     no frames: the driver's events only
// Every source is outside input (a device, a file): opening reports what
// failed in words a user can act on; reading never throws.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/ar_types.h"
#include "platform/ar/target_database.h"

namespace platform {
class Engine;
}

namespace platform::ar {

struct CameraFrame {
  cv::Mat bgr;
  CameraIntrinsics intrinsics;
  std::optional<Pose> world_from_camera;  // exact, when the source knows it
  int64_t index = -1;                     // counts up; a video's loops continue it
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // "camera /dev/video0", "video ar/printed-card.mp4", ...
  virtual std::string description() const = 0;
  // Opens the device or file; false with a reason.
  virtual bool Open(std::string& error) = 0;
  // The frame due at `seconds` since opening. False when there is no new
  // one yet; `error` is set when the source has failed for good.
  virtual bool Read(double seconds, CameraFrame& frame, std::string& error) = 0;
  // A live device: Read waits for the next frame and ignores the time.
  virtual bool live() const { return false; }
  // Frames per second the source delivers (0 when it has none).
  virtual double fps() const = 0;
};

struct FeedSpec {
  enum class Kind { kCamera, kVideo, kTestRoom, kScripted } kind = Kind::kScripted;
  std::string argument;  // the camera device or the video file
};

// Parses "ar.feed"; nothing for a text that names no feed.
std::optional<FeedSpec> ParseFeed(const std::string& text);
// The default: a webcam when there is a window, the test room headless.
std::string DefaultFeed(bool windowed);

struct FeedContext {
  std::string streaming_assets;        // root folder of video files
  CameraIntrinsics camera_intrinsics;  // a webcam's assumed lens (its size is the webcam's)
  const TargetDatabase* room_targets = nullptr;  // what lies on the test room's floor
  int room_width = 720, room_height = 1280;
};

std::unique_ptr<FrameSource> MakeFrameSource(const FeedSpec& spec, const FeedContext& context,
                                             std::string& error);
// What an opened source put up with (a video's unusable ground truth).
std::string SourceWarning(const FrameSource& source);

}  // namespace platform::ar
