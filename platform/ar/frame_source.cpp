/*
 * Turns the text of a feed setting into a source of camera pictures. ParseFeed splits the text
 * into a kind and an argument, MakeFrameSource builds the matching source, and Open must succeed
 * before Read is called. Read returns true with a frame, false with an empty error when there is
 * nothing new, or false with an error when the feed cannot go on. The video and the test room work
 * out the frame from the seconds they are given, so equal times give equal frames, while the
 * webcam hands over whatever picture comes next.
 */
#include "platform/ar/frame_source.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <opencv2/videoio.hpp>

#include "platform/ar/vision/test_room.h"
#include "platform/core/files.h"

namespace platform::ar {

namespace {

constexpr int kMaxFrameSide = 4096;

bool SaneSize(int w, int h) { return w > 0 && h > 0 && w <= kMaxFrameSide && h <= kMaxFrameSide; }

// ---- a webcam -----------------------------------------------------------------------

class CameraSource : public FrameSource {
 public:
  CameraSource(std::string device, CameraIntrinsics lens)
      : device_(std::move(device)), lens_(lens) {}
  std::string description() const override {
    return "camera " + (device_.empty() ? std::string("/dev/video0") : device_);
  }
  bool live() const override { return true; }
  double fps() const override { return fps_; }

  bool Open(std::string& error) override {
    int index = 0;
    if (!device_.empty()) {
      const std::string prefix = "/dev/video";
      // Requires the prefix and one to three digits, which keeps std::stoi from failing or
      // overflowing: "/dev/video12" gives index 12. An empty device skips this and means index 0.
      bool digits = device_.size() > prefix.size() && device_.size() <= prefix.size() + 3 &&
                    device_.compare(0, prefix.size(), prefix) == 0 &&
                    device_.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
      if (!digits) {
        error = "\"" + device_ + "\" is not a camera device (expected /dev/videoN)";
        return false;
      }
      index = std::stoi(device_.substr(prefix.size()));
    }
    if (!capture_.open(index, cv::CAP_V4L2) || !capture_.isOpened()) {
      error = "no camera at " + (device_.empty() ? std::string("/dev/video0") : device_);
      return false;
    }
    double f = capture_.get(cv::CAP_PROP_FPS);
    // A rate that is missing or out of range is replaced by 30.
    fps_ = std::isfinite(f) && f > 0 && f <= 240 ? f : 30;
    return true;
  }

  bool Read(double, CameraFrame& frame, std::string& error) override {
    // An assigned cv::Mat shares its pixels, so each read uses a new one rather than writing over
    // a frame already handed out.
    cv::Mat bgr;
    if (!capture_.read(bgr) || bgr.empty() || bgr.type() != CV_8UC3 ||
        !SaneSize(bgr.cols, bgr.rows)) {
      // Single failures leave error empty and look like "nothing new" to the caller; only 30 in a
      // row end the feed, as any good picture sets the count back.
      if (++failures_ >= 30) error = "the camera stopped delivering pictures";
      return false;
    }
    failures_ = 0;
    frame.bgr = bgr;
    // Keeps the configured vertical angle but fits the focal length and centre to the size the
    // device really delivers.
    frame.intrinsics =
        CameraIntrinsics::FromFieldOfView(bgr.cols, bgr.rows, lens_.verticalFieldOfView());
    frame.world_from_camera.reset();
    frame.index = ++index_;
    return true;
  }

 private:
  std::string device_;
  CameraIntrinsics lens_;
  cv::VideoCapture capture_;
  double fps_ = 30;
  int failures_ = 0;
  int64_t index_ = -1;
};

// ---- a video file -------------------------------------------------------------------

// The ground truth beside a video; anything malformed is dropped as a whole.
struct Sidecar {
  CameraIntrinsics intrinsics;
  std::vector<Pose> poses;
};

// A missing file returns nothing and leaves problem empty, so it raises no warning; a file that is
// there but unusable also says why in problem.
std::optional<Sidecar> ReadSidecar(const std::filesystem::path& path, int width, int height,
                                   int frames, std::string& problem) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) return std::nullopt;
  // 64u << 20 is 64 MiB, checked before the parser builds its much larger tree.
  if (bytes->size() > (64u << 20)) {
    problem = "too large";
    return std::nullopt;
  }
  // The last argument turns exceptions off: broken JSON gives a discarded value, which then fails
  // the is_object test.
  auto doc = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  auto number = [](const nlohmann::json& j, const char* key, double& out) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number()) return false;
    out = j[key].get<double>();
    return std::isfinite(out);
  };
  Sidecar s;
  double w = 0, h = 0;
  if (!doc.is_object() || !doc.contains("intrinsics") || !number(doc["intrinsics"], "width", w) ||
      !number(doc["intrinsics"], "height", h) ||
      !number(doc["intrinsics"], "fx", s.intrinsics.fx) ||
      !number(doc["intrinsics"], "fy", s.intrinsics.fy) ||
      !number(doc["intrinsics"], "cx", s.intrinsics.cx) ||
      !number(doc["intrinsics"], "cy", s.intrinsics.cy)) {
    problem = "no readable intrinsics";
    return std::nullopt;
  }
  s.intrinsics.width = static_cast<int>(w), s.intrinsics.height = static_cast<int>(h);
  if (s.intrinsics.width != width || s.intrinsics.height != height || s.intrinsics.fx <= 0 ||
      s.intrinsics.fy <= 0) {
    problem = "intrinsics that do not fit the video";
    return std::nullopt;
  }
  const auto& list = doc.contains("frames") ? doc["frames"] : nlohmann::json();
  // VideoSource::Read indexes the poses by frame number, so there must be exactly one for each
  // frame.
  if (!list.is_array() || static_cast<int>(list.size()) != frames) {
    problem = "a pose list that does not match the video's frames";
    return std::nullopt;
  }
  for (const auto& f : list) {
    const auto& p = f.is_object() && f.contains("position") ? f["position"] : nlohmann::json();
    const auto& r = f.is_object() && f.contains("rotation") ? f["rotation"] : nlohmann::json();
    if (!p.is_array() || p.size() != 3 || !r.is_array() || r.size() != 4) {
      problem = "a malformed pose";
      return std::nullopt;
    }
    double v[7];
    // Entries 0 to 2 are the position and 3 to 6 the rotation, whose first number is w.
    for (size_t i = 0; i < 7; ++i) {
      const auto& x = i < 3 ? p[i] : r[i - 3];
      if (!x.is_number() || !std::isfinite(v[i] = x.get<double>())) {
        problem = "a malformed pose";
        return std::nullopt;
      }
    }
    glm::dquat q(v[3], v[4], v[5], v[6]);
    // A quaternion near zero has no direction to normalise. Other lengths are accepted and scaled,
    // so (2, 0, 0, 0) becomes (1, 0, 0, 0).
    if (glm::length(q) < 0.5) {
      problem = "a malformed pose";
      return std::nullopt;
    }
    s.poses.push_back({Vec3(v[0], v[1], v[2]), Quat(glm::normalize(q))});
  }
  return s;
}

class VideoSource : public FrameSource {
 public:
  VideoSource(std::filesystem::path path, std::string name, CameraIntrinsics lens)
      : path_(std::move(path)), name_(std::move(name)), lens_(lens) {}
  std::string description() const override { return "video " + name_; }
  double fps() const override { return fps_; }
  const std::string& warning() const { return warning_; }

  bool Open(std::string& error) override {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_, ec)) {
      error = "there is no video " + name_;
      return false;
    }
    if (!capture_.open(path_.string(), cv::CAP_FFMPEG) || !capture_.isOpened()) {
      error = name_ + " is not a video";
      return false;
    }
    double f = capture_.get(cv::CAP_PROP_FPS), n = capture_.get(cv::CAP_PROP_FRAME_COUNT);
    int w = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_WIDTH)),
        h = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_HEIGHT));
    cv::Mat first;
    // Decoding one frame here proves that the file is playable; the frame is kept as frame 0 for
    // the first Read.
    if (!std::isfinite(f) || f <= 0 || f > 240 || !SaneSize(w, h) || !capture_.read(first) ||
        first.empty()) {
      error = name_ + " is not a video";
      return false;
    }
    fps_ = f;
    // 0 stands for an unknown length. Seek then finds it on reaching the end, and the ground truth
    // is left out because its pose count cannot be checked.
    frames_ = std::isfinite(n) && n >= 1 && n < 1e7 ? static_cast<int>(n) : 0;
    position_ = 1;  // the next frame to be read
    current_ = first;
    width_ = first.cols, height_ = first.rows;
    std::filesystem::path sidecar = path_;
    sidecar.replace_extension(".json");
    std::string problem;
    if (frames_ > 0) sidecar_ = ReadSidecar(sidecar, width_, height_, frames_, problem);
    if (!problem.empty())
      warning_ = "the ground truth beside " + name_ + " is not used: " + problem;
    return true;
  }

  bool Read(double seconds, CameraFrame& frame, std::string& error) override {
    // The small addition keeps rounding from losing a frame: a product of 2.9999999 still counts
    // as frame 3. Negative times count as 0.
    int64_t due = static_cast<int64_t>(std::floor(std::max(0.0, seconds) * fps_ + 1e-6));
    if (due == last_due_) return false;
    // Loops the video: with 100 frames, due 250 shows frame 50. frame.index stays 250, so each
    // round still counts as new pictures.
    int target = frames_ > 0 ? static_cast<int>(due % frames_) : static_cast<int>(due);
    if (!Seek(target, error)) return false;
    last_due_ = due;
    frame.bgr = current_;
    frame.index = due;
    if (sidecar_) {
      frame.intrinsics = sidecar_->intrinsics;
      frame.world_from_camera = sidecar_->poses[static_cast<size_t>(target)];
    } else {
      frame.intrinsics =
          CameraIntrinsics::FromFieldOfView(width_, height_, lens_.verticalFieldOfView());
      frame.world_from_camera.reset();
    }
    return true;
  }

 private:
  // Decodes forward to frame `target` (from the start again when it lies behind).
  bool Seek(int target, std::string& error) {
    // position_ is the next frame to decode, so position_ - 1 is the one in current_. This also
    // covers frame 0 straight after Open.
    if (target == position_ - 1 && !current_.empty()) return true;
    // Going back means decoding from the start again, as happens each time the video loops.
    if (target < position_ - 1) {
      capture_.set(cv::CAP_PROP_POS_FRAMES, 0);
      position_ = 0;
    }
    // Decoded into a new Mat because current_ shares its pixels with the frame the caller was
    // given.
    cv::Mat next;
    while (position_ <= target) {
      bool last = position_ == target;
      // Frames on the way are only grabbed; the costlier full read is kept for the one wanted.
      if (!(last ? capture_.read(next) : capture_.grab())) {
        if (frames_ == 0 && position_ > 0) {  // no frame count: the end shows by itself
          // position_ now equals the number of frames. If the end shows at 120 while 120 is
          // wanted, the target wraps to 0 and the second call rewinds.
          frames_ = position_;
          return Seek(target % frames_, error);
        }
        error = "the video " + name_ + " cannot be decoded at frame " + std::to_string(position_);
        return false;
      }
      ++position_;
    }
    // The intrinsics and the ground truth are tied to the size found in Open, so a picture of
    // another size ends the feed.
    if (next.empty() || next.type() != CV_8UC3 || next.cols != width_ || next.rows != height_) {
      error = "the video " + name_ + " changes its picture size";
      return false;
    }
    current_ = next;
    return true;
  }

  std::filesystem::path path_;
  std::string name_;
  CameraIntrinsics lens_;
  cv::VideoCapture capture_;
  double fps_ = 0;
  int frames_ = 0, width_ = 0, height_ = 0;
  int position_ = 0;
  int64_t last_due_ = -1;
  cv::Mat current_;
  std::optional<Sidecar> sidecar_;
  std::string warning_;
};

// ---- the test room ----------------------------------------------------------------

class TestRoomSource : public FrameSource {
 public:
  // targets is not owned and is read in Open, so it must stay valid at least until then; null
  // gives a room without a card.
  TestRoomSource(const TargetDatabase* targets, int width, int height)
      : targets_(targets), intrinsics_(vision::TestRoom::PhoneCamera(width, height)) {}
  std::string description() const override { return "test-room"; }
  double fps() const override { return 30; }

  bool Open(std::string& error) override {
    std::vector<vision::RoomCard> cards;
    if (targets_ && !targets_->entries.empty())
      if (auto e = vision::RoomCardsFromDatabase(*targets_, cards)) {
        error = "the test room cannot lay out its card: " + *e;
        return false;
      }
    room_ = std::make_unique<vision::TestRoom>(std::move(cards));
    return true;
  }

  bool Read(double seconds, CameraFrame& frame, std::string&) override {
    int64_t due = static_cast<int64_t>(std::floor(std::max(0.0, seconds) * fps() + 1e-6));
    if (due == last_) return false;
    last_ = due;
    // The pose comes from the frame number, not from the exact time: 0.05 s falls in frame 1 and
    // is drawn as at 1/30 s, so a frame looks the same however the clock steps.
    Pose pose = vision::TestRoom::SwayPose(static_cast<double>(due) / fps());
    room_->Render(pose, intrinsics_, frame.bgr);
    frame.intrinsics = intrinsics_;
    frame.world_from_camera = pose;
    frame.index = due;
    return true;
  }

 private:
  const TargetDatabase* targets_;
  CameraIntrinsics intrinsics_;
  std::unique_ptr<vision::TestRoom> room_;
  int64_t last_ = -1;
};

// Opens without fail but yields neither frames nor errors, so a session on it starts only through
// injected results.
class ScriptedSource : public FrameSource {
 public:
  std::string description() const override { return "scripted"; }
  bool Open(std::string&) override { return true; }
  bool Read(double, CameraFrame&, std::string&) override { return false; }
  double fps() const override { return 0; }
};

}  // namespace

// "camera:" with nothing after it is accepted and means the default device, while "video:" needs a
// name. The texts must match exactly; case and spaces count.
std::optional<FeedSpec> ParseFeed(const std::string& text) {
  FeedSpec spec;
  if (text == "camera") {
    spec.kind = FeedSpec::Kind::kCamera;
  } else if (text.rfind("camera:", 0) == 0) {
    spec.kind = FeedSpec::Kind::kCamera;
    spec.argument = text.substr(7);
  } else if (text.rfind("video:", 0) == 0 && text.size() > 6) {
    spec.kind = FeedSpec::Kind::kVideo;
    spec.argument = text.substr(6);
  } else if (text == "test-room") {
    spec.kind = FeedSpec::Kind::kTestRoom;
  } else if (text == "scripted") {
    spec.kind = FeedSpec::Kind::kScripted;
  } else {
    return std::nullopt;
  }
  return spec;
}

std::string DefaultFeed(bool windowed) { return windowed ? "camera" : "test-room"; }

std::unique_ptr<FrameSource> MakeFrameSource(const FeedSpec& spec, const FeedContext& context,
                                             std::string& error) {
  switch (spec.kind) {
    case FeedSpec::Kind::kCamera:
      return std::make_unique<CameraSource>(spec.argument, context.camera_intrinsics);
    case FeedSpec::Kind::kVideo: {
      // The video's name comes from a setting, so a path that does not resolve inside the assets
      // folder is refused before anything is opened.
      auto path = ResolveInside(context.streaming_assets, spec.argument);
      if (!path) {
        error = "the video \"" + spec.argument + "\" must lie inside the app's assets";
        return nullptr;
      }
      return std::make_unique<VideoSource>(*path, spec.argument, context.camera_intrinsics);
    }
    case FeedSpec::Kind::kTestRoom:
      return std::make_unique<TestRoomSource>(context.room_targets, context.room_width,
                                              context.room_height);
    case FeedSpec::Kind::kScripted: return std::make_unique<ScriptedSource>();
  }
  // Reached only by a kind outside the enum's listed values.
  error = "unknown feed";
  return nullptr;
}

// Only videos carry a warning, and their Open fills it in, so ask after opening; other sources
// give an empty text.
std::string SourceWarning(const FrameSource& source) {
  if (auto* v = dynamic_cast<const VideoSource*>(&source)) return v->warning();
  return {};
}

}  // namespace platform::ar
