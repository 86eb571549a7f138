// ar_bench: the image recogniser over the bundled hand-held video and the
// test room, 720 x 1280, against the bare OpenCV calls of a detection on the
// same frames in the same run, and against the ground truth. Run it on two
// cores as the goals are set:  taskset -c 0,1 build/bench/ar_bench
//
// Figures, per source:
//   find / bare     a frame that searches for targets (ORB, matching, the
//                   homography, the two alignments, the pose) over the bare
//                   ORB + knnMatch + findHomography + solvePnP of that frame
//   tracked / bare  a frame that only follows, over a bare detection
//   mean / 33.3 ms  the mean cost of a frame over a 30 fps feed's frame time
//   pose errors     rotation (degrees) and position (% of the distance),
//                   median and 95th percentile, over frames with a pose
//   tracked         frames with a pose among those that show the card whole
//   false finds     frames with a pose that show nothing of the card
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/ar/target_database.h"
#include "platform/ar/vision/image_recognizer.h"
#include "platform/ar/vision/opencv_setup.h"
#include "platform/ar/vision/pose_math.h"
#include "platform/ar/vision/test_room.h"

using namespace platform::ar;
using namespace platform::ar::vision;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds from a to b, with fractions.
double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Takes the list by value because it sorts it; the caller's order, which pairs a time with its
// bare time, stays. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Nearest rank, with no interpolation: for 10 values, p = 0.95 gives 0.95 * 9 + 0.5 = 9.05, so
  // index 9, and p = 0.5 gives index 5, the upper of the two middle values.
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / v.size();
}

// One picture with the true pose of the camera that took it.
struct Frame {
  cv::Mat bgr;
  Pose world_from_camera;
};

// The bare calls of one detection against every target: what a recogniser
// cannot do without.
double BareDetection(const cv::Mat& bgr, const std::vector<TargetModel>& targets,
                     const CameraIntrinsics& k) {
  // Built once, on the first call and before the clock starts, so their making is not part of any
  // measured time.
  static cv::Ptr<cv::ORB> orb =
      cv::ORB::create(1000, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
  static cv::BFMatcher matcher(cv::NORM_HAMMING);
  auto start = Clock::now();
  cv::Mat gray;
  // The grey conversion is inside the clock here and in Run, so both sides pay for it.
  cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  orb->detectAndCompute(gray, cv::noArray(), keypoints, descriptors);
  cv::Matx33d camera(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  for (const TargetModel& t : targets) {
    // Every target is matched against the same frame descriptors, so too few for one is too few
    // for all: break, not continue.
    if (descriptors.rows < 2) break;
    std::vector<std::vector<cv::DMatch>> knn;
    // The frame is the query and the target the train set; queryIdx therefore indexes keypoints
    // and trainIdx the target's feature points.
    matcher.knnMatch(descriptors, t.descriptors, knn, 2);
    std::vector<cv::Point2f> picture, frame;
    std::vector<cv::Point3f> object;
    // The ratio test keeps a match only if it is clearly better than the runner-up: distances 30
    // and 50 pass (30 < 40), 45 and 50 do not. A target with a single descriptor gives no second
    // neighbour, hence the size check.
    for (const auto& m : knn)
      if (m.size() == 2 && m[0].distance < 0.8f * m[1].distance) {
        // The three lists grow together, so one index means the same match in each; the inlier
        // step below relies on it.
        picture.push_back(t.feature_points[static_cast<size_t>(m[0].trainIdx)]);
        frame.push_back(keypoints[static_cast<size_t>(m[0].queryIdx)].pt);
        object.push_back(t.ObjectPoint(picture.back()));
      }
    if (picture.size() < 12) continue;
    std::vector<uint8_t> inliers;
    // Maps picture points to frame points, so the 4.0 tolerance is in frame pixels. The mask has
    // one byte for each pair.
    cv::Mat h = cv::findHomography(picture, frame, cv::RANSAC, 4.0, inliers, 2000, 0.995);
    if (h.empty()) continue;
    std::vector<cv::Point3f> o;
    std::vector<cv::Point2f> f;
    // The comma keeps both pushes under the one if, so o and f stay paired.
    for (size_t i = 0; i < inliers.size(); ++i)
      if (inliers[i]) o.push_back(object[i]), f.push_back(frame[i]);
    // IPPE solves for a flat object and needs at least four points.
    if (o.size() < 4) continue;
    cv::Mat rvec, tvec;
    // The pose is thrown away; only the time it takes counts.
    cv::solvePnP(o, f, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE);
  }
  return Ms(start, Clock::now());
}

// Times are in milliseconds, rotation in degrees, position in percent. Each frame goes into all
// and into either search or tracked; find is the part of search that ended in a detection. Every
// list with a _bare twin is filled in step with it.
struct Report {
  explicit Report(std::string n) : name(std::move(n)) {}
  std::string name;
  int frames = 0, whole = 0, tracked_whole = 0, false_finds = 0;
  std::vector<double> all, find, find_bare, search, search_bare, tracked, tracked_bare, rotation,
      position;
};

void Run(Report& r, int count, const std::function<bool(int, Frame&)>& next, const TestRoom& room,
         const CameraIntrinsics& k, const std::vector<TargetModel>& models) {
  // A new recogniser for each source, so no target is still being followed from the one before.
  ImageRecognizer recognizer(models);
  Frame f;
  cv::Mat gray;
  for (int i = 0; i < count && next(i, f); ++i) {
    ++r.frames;
    auto start = Clock::now();
    cv::cvtColor(f.bgr, gray, cv::COLOR_BGR2GRAY);
    // Only the first target is judged; it is paired with card 0 of the room in CardInView and in
    // the true pose below.
    const TargetObservation o = recognizer.Process(gray, k)[0];
    double ours = Ms(start, Clock::now());
    const RecognizerFrameStats stats = recognizer.lastStats();
    // Run on the same frame straight after ours, so a change in the machine's load during the run
    // tends to touch both sides.
    double bare = BareDetection(f.bgr, models, k);
    r.all.push_back(ours);
    // Sorted by what the recogniser did, not by what it found: a search that finds nothing counts
    // under search but not under find.
    if (stats.ran_detection) {
      r.search.push_back(ours), r.search_bare.push_back(bare);
      if (o.kind == ObservationKind::kDetected) r.find.push_back(ours), r.find_bare.push_back(bare);
    } else {
      r.tracked.push_back(ours), r.tracked_bare.push_back(bare);
    }
    std::vector<cv::Point2f> corners;
    bool whole = room.CardInView(0, f.world_from_camera, k, &corners);
    bool any = false;
    // With fewer than four corners any stays false, so an observation in such a frame counts as a
    // false find.
    if (corners.size() == 4) {
      cv::Rect2f frame(0, 0, static_cast<float>(k.width), static_cast<float>(k.height));
      // The point midway between corners 0 and 2 covers a card so near that its corners all lie
      // outside the picture. contains leaves out the right and bottom edges: at width 720, x = 720
      // is outside.
      any = std::any_of(corners.begin(), corners.end(),
                        [&](cv::Point2f c) { return frame.contains(c); }) ||
            frame.contains((corners[0] + corners[2]) * 0.5f);
    }
    bool pose = o.kind == ObservationKind::kDetected || o.kind == ObservationKind::kTracked;
    r.whole += whole;
    if (whole && pose) ++r.tracked_whole;
    // Wider than pose: any kind but kNone counts as false here, even one that adds no pose errors.
    if (!any && o.kind != ObservationKind::kNone) ++r.false_finds;
    if (pose) {
      // The inverse turns the camera's place in the world into world-to-camera; times the card's
      // place it gives the card as the camera sees it, the same frame as camera_from_target.
      Pose truth = f.world_from_camera.Inverse() * room.cards()[0].world_from_card;
      r.rotation.push_back(RotationErrorDegrees(truth.rotation, o.camera_from_target.rotation));
      // The error relative to the true distance: 0.02 off at a distance of 2 is 1 %.
      r.position.push_back(100.0 * glm::length(truth.position - o.camera_from_target.position) /
                           glm::length(truth.position));
    }
  }
}

const char* Mark(bool ok) { return ok ? "ok" : "MISSED"; }

void Print(const Report& r) {
  // A ratio of means, not a mean of ratios, so slow frames weigh more. With no finds it is 0 / 0,
  // which is not a number; the goal's comparison is then false and prints MISSED.
  double find_ratio = Mean(r.find) / Mean(r.find_bare);
  double search_ratio = Mean(r.search) / Mean(r.search_bare);
  double tracked_ratio = Mean(r.tracked) / Mean(r.tracked_bare);
  // The frame time is 1000 / 30 = 33.3 ms, so a mean of 16 ms gives 0.48 and meets the goal of
  // 0.5.
  double mean_ratio = Mean(r.all) / (1000.0 / 30);
  double tracked_share = r.whole ? 100.0 * r.tracked_whole / r.whole : 0;
  double rot50 = Percentile(r.rotation, 0.5), rot95 = Percentile(r.rotation, 0.95);
  double pos50 = Percentile(r.position, 0.5), pos95 = Percentile(r.position, 0.95);
  std::printf("\n%s: %d frames, the card whole in %d\n", r.name.c_str(), r.frames, r.whole);
  std::printf(
      "  first find      %6.2f ms / bare %6.2f ms = %.2f x   (goal <= 1.3)   %s  [%zu finds]\n",
      Mean(r.find), Mean(r.find_bare), find_ratio, Mark(find_ratio <= 1.3), r.find.size());
  std::printf(
      "  any search      %6.2f ms / bare %6.2f ms = %.2f x                    [%zu frames]\n",
      Mean(r.search), Mean(r.search_bare), search_ratio, r.search.size());
  std::printf(
      "  tracked frame   %6.2f ms / bare %6.2f ms = %.2f x   (goal <= 0.4)   %s  [%zu frames]\n",
      Mean(r.tracked), Mean(r.tracked_bare), tracked_ratio, Mark(tracked_ratio <= 0.4),
      r.tracked.size());
  std::printf("  mean frame      %6.2f ms / 33.3 ms = %.2f           (goal <= 0.5)   %s\n",
              Mean(r.all), mean_ratio, Mark(mean_ratio <= 0.5));
  std::printf("  rotation error  median %.3f deg (goal <= 1)  %s, 95th %.3f deg (goal <= 3)  %s\n",
              rot50, Mark(rot50 <= 1), rot95, Mark(rot95 <= 3));
  std::printf(
      "  position error  median %.3f %%   (goal <= 1)  %s, 95th %.3f %%   (goal <= 3)  %s\n", pos50,
      Mark(pos50 <= 1), pos95, Mark(pos95 <= 3));
  std::printf("  tracked         %.1f %% of the frames showing the card whole (goal >= 95)  %s\n",
              tracked_share, Mark(tracked_share >= 95));
  std::printf("  false finds     %d in frames without the card (goal 0)  %s\n", r.false_finds,
              Mark(r.false_finds == 0));
}

}  // namespace

int main(int argc, char** argv) {
  ConfigureOpenCv();
  std::string assets = argc > 1 ? argv[1] : SCULPTORA_STREAMING_ASSETS;
  auto xml = platform::ReadFileBytes(assets + "/Quormel/Velcastrum.xml");
  auto dat = platform::ReadFileBytes(assets + "/Quormel/Velcastrum.dat");
  TargetDatabase db;
  // A result that tests true from ReadTargetDatabase is a failure, unlike the two reads before it.
  if (!xml || !dat || ReadTargetDatabase(std::string(xml->begin(), xml->end()), *dat, db)) {
    std::fprintf(stderr, "ar_bench: no target database in %s\n", assets.c_str());
    return 1;
  }
  std::vector<TargetModel> models;
  // Targets and entries are parallel lists: the same index belongs to the same target.
  for (size_t i = 0; i < db.targets.size(); ++i) {
    TargetModel m;
    BuildTargetModel(db.targets[i], db.entries[i], m);
    models.push_back(std::move(m));
  }
  std::vector<RoomCard> cards;
  RoomCardsFromDatabase(db, cards);
  TestRoom room(cards);
  const CameraIntrinsics k = TestRoom::PhoneCamera();
  std::printf("ar_bench: %d CPUs, 720 x 1280, targets", UsableCpuCount());
  for (const auto& t : db.targets) std::printf(" %s", t.name.c_str());
  std::printf("\n");

  // The bundled video, decoded ahead, with its ground truth.
  Report video("bundled video ar/printed-card.mp4");
  {
    cv::VideoCapture capture(assets + "/ar/printed-card.mp4", cv::CAP_FFMPEG);
    std::ifstream in(assets + "/ar/printed-card.json");
    if (!capture.isOpened() || !in) {
      std::fprintf(stderr, "ar_bench: no bundled video in %s\n", assets.c_str());
      return 1;
    }
    auto truth = nlohmann::json::parse(in);
    // Local to this block, so the decoded pictures are freed before the test room's are drawn. At
    // three bytes a pixel a picture takes about 2.8 MB, and 300 of them about 830 MB.
    std::vector<Frame> frames;
    cv::Mat bgr;
    for (const auto& t : truth["frames"]) {
      // Stops at the shorter of the two, the video or its list of poses.
      if (!capture.read(bgr)) break;
      Frame f;
      // Cloned because the next read may reuse the buffer of bgr, and the stored frames would then
      // share one picture.
      f.bgr = bgr.clone();
      f.world_from_camera.position = {t["position"][0].get<float>(), t["position"][1].get<float>(),
                                      t["position"][2].get<float>()};
      f.world_from_camera.rotation =
          platform::Quat(t["rotation"][0].get<float>(), t["rotation"][1].get<float>(),
                         t["rotation"][2].get<float>(), t["rotation"][3].get<float>());
      frames.push_back(std::move(f));
    }
    Run(
        video, static_cast<int>(frames.size()),
        [&](int i, Frame& f) {
          // Copies the Mat's header, not its pixels: cheap, but f then shares them with the stored
          // frame and must only be read.
          f = frames[static_cast<size_t>(i)];
          return true;
        },
        room, k, models);
  }
  // The test room's swaying phone, drawn ahead: ten seconds.
  Report sway("test room, swaying phone 1.4 m up");
  {
    std::vector<Frame> frames(300);
    for (size_t i = 0; i < frames.size(); ++i) {
      // Frame times at 30 a second: frame 45 is at 1.5 s, and 300 frames make the ten seconds.
      frames[i].world_from_camera = TestRoom::SwayPose(i / 30.0);
      room.Render(frames[i].world_from_camera, k, frames[i].bgr);
    }
    Run(
        sway, static_cast<int>(frames.size()),
        [&](int i, Frame& f) {
          f = frames[static_cast<size_t>(i)];
          return true;
        },
        room, k, models);
  }
  Print(video);
  Print(sway);
  return 0;
}
