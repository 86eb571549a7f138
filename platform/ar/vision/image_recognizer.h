// ImageRecognizer: finds the database's pictures in camera frames and
// follows them from frame to frame.
//
// Finding: ORB features of the frame matched against every scale of each
// target (ratio test), a RANSAC homography, then an alignment of the
// target's picture, drawn where the homography puts it, against the frame
// (pyramidal optical flow at the picture's corner points) that both checks
// the find and makes it exact; the pose comes from solvePnP (IPPE) with the
// printed size and a Levenberg-Marquardt refinement.
// Following: the same alignment from the last frame's homography, with no
// feature matching at all, until too few points follow.
//
// Not thread-safe: one recogniser per thread of frames.
#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "platform/ar/ar_types.h"
#include "platform/ar/vision/target_model.h"

namespace platform::ar::vision {

struct RecognizerOptions {
  int frame_features = 1000;
  float ratio = 0.8f;          // best match against the second best
  int min_matches = 12;        // ratio-tested matches worth a homography
  int min_match_inliers = 12;  // homography inliers among them
  int min_track_inliers = 16;  // followed points for a good pose
  int min_limited_inliers = 8;
  double max_reprojection_px = 2.0;
  double min_correlation = 0.55;  // between the drawn picture and the frame
  // While some target is followed, the others are looked for only every
  // this many frames (finding costs several times what following does).
  int search_interval = 10;
  int max_simultaneous = 4;
};

enum class ObservationKind { kNone, kDetected, kTracked, kLimited };

struct TargetObservation {
  ObservationKind kind = ObservationKind::kNone;
  Pose camera_from_target;               // in the engine's camera frame
  std::array<cv::Point2f, 4> corners{};  // the picture's corners in the frame
  int inliers = 0;
  double reprojection_px = 0;
};

// What the last frame cost, for the benchmark.
struct RecognizerFrameStats {
  bool ran_detection = false;
  double detection_ms = 0;  // features, matching and checks of untracked targets
  double tracking_ms = 0;   // following tracked ones
};

class ImageRecognizer {
 public:
  explicit ImageRecognizer(std::vector<TargetModel> targets, RecognizerOptions options = {});

  size_t size() const { return targets_.size(); }
  const TargetModel& target(size_t i) const { return targets_[i]; }
  // One grey frame in; one observation per target out (database order).
  const std::vector<TargetObservation>& Process(const cv::Mat& gray,
                                                const CameraIntrinsics& intrinsics);
  // Forgets what is being followed.
  void Reset();
  const RecognizerFrameStats& lastStats() const { return stats_; }

 private:
  struct Track {
    bool active = false;
    cv::Matx33d homography;  // full-size picture pixels -> frame pixels
    Pose pose;
  };
  struct Alignment {
    cv::Matx33d homography;
    std::vector<cv::Point2f> picture_points, frame_points;
    double correlation = 0;
  };

  void DetectFeatures(const cv::Mat& gray);
  bool Detect(size_t index, const cv::Mat& gray, cv::Matx33d& homography);
  // `inlier_px`: how far a followed point may lie off the fitted homography.
  bool Align(const TargetModel& t, const cv::Mat& gray, const cv::Matx33d& guess, int flow_levels,
             double inlier_px, Alignment& out) const;
  bool EstimatePose(const TargetModel& t, const Alignment& a, const CameraIntrinsics& k,
                    const Track* previous, TargetObservation& out) const;

  std::vector<TargetModel> targets_;
  RecognizerOptions options_;
  cv::Ptr<cv::ORB> orb_;
  cv::BFMatcher matcher_{cv::NORM_HAMMING};
  std::vector<cv::KeyPoint> frame_keypoints_;
  cv::Mat frame_descriptors_;
  std::vector<Track> tracks_;
  std::vector<TargetObservation> observations_;
  RecognizerFrameStats stats_;
  int frames_since_search_ = 0;
};

// A homography's picture corners, if they make a plausible view of a flat
// picture (in front of the camera, convex, not vanishingly small).
bool PlausibleQuad(const cv::Matx33d& homography, cv::Size picture, cv::Size frame,
                   std::array<cv::Point2f, 4>& corners);

}  // namespace platform::ar::vision
