/*
 * Turns each grey frame into one pose observation per known picture. Process first follows the
 * active tracks: Align redraws the picture at the last homography and measures by optical flow how
 * the frame differs, and EstimatePose turns the surviving point pairs into a pose. When a search
 * is due, the frame's features are taken once and untracked targets go through Detect, Align and
 * EstimatePose to become tracks. targets_, tracks_ and observations_ share one index. A track's
 * homography and pose are the next frame's starting point, so frames must come in order.
 */
#include "platform/ar/vision/image_recognizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/ar/vision/pose_math.h"

namespace platform::ar::vision {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

cv::Matx33d Translation(double x, double y) { return {1, 0, x, 0, 1, y, 0, 0, 1}; }

// Level-k pixels of a pyramid to full-size pixels (pixel centres kept).
cv::Matx33d FromLevel(int k) {
  // Each level pixel covers s by s full-size pixels, so its centre lies (s - 1) / 2 in. At k = 2,
  // s is 4 and level pixel 0 lands on 1.5, the middle of pixels 0 to 3.
  double s = static_cast<double>(1 << k);
  return {s, 0, 0.5 * s - 0.5, 0, s, 0.5 * s - 0.5, 0, 0, 1};
}

// Positive when the path o, a, b turns clockwise on screen, since rows grow downwards.
double Cross(cv::Point2f o, cv::Point2f a, cv::Point2f b) {
  return static_cast<double>(a.x - o.x) * (b.y - o.y) -
         static_cast<double>(a.y - o.y) * (b.x - o.x);
}

cv::Matx33d ToMatx(const cv::Mat& m) {
  cv::Matx33d out;
  m.convertTo(cv::Mat(3, 3, CV_64F, out.val), CV_64F);
  return out;
}

// Normalised cross-correlation of two grey pictures inside a mask.
double Correlation(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  cv::Scalar ma, sa, mb, sb;
  cv::meanStdDev(a, ma, sa, mask);
  cv::meanStdDev(b, mb, sb, mask);
  // A nearly uniform area has no pattern to compare and would divide by almost zero, so it scores
  // as no match.
  if (sa[0] < 1e-3 || sb[0] < 1e-3) return 0;
  cv::Mat fa, fb;
  a.convertTo(fa, CV_32F, 1.0, -ma[0]);
  b.convertTo(fb, CV_32F, 1.0, -mb[0]);
  if (cv::countNonZero(mask) < 1) return 0;
  return cv::mean(fa.mul(fb), mask)[0] / (sa[0] * sb[0]);
}

}  // namespace

bool PlausibleQuad(const cv::Matx33d& h, cv::Size picture, cv::Size frame,
                   std::array<cv::Point2f, 4>& corners) {
  const double w = picture.width, ht = picture.height;
  const cv::Vec3d src[4] = {{0, 0, 1}, {w, 0, 1}, {w, ht, 1}, {0, ht, 1}};
  for (int i = 0; i < 4; ++i) {
    cv::Vec3d p = h * src[i];
    if (!(p[2] > 1e-9)) return false;  // behind the camera, or NaN
    corners[static_cast<size_t>(i)] =
        cv::Point2f(static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2]));
    if (!std::isfinite(corners[static_cast<size_t>(i)].x) ||
        !std::isfinite(corners[static_cast<size_t>(i)].y))
      return false;
  }
  // Seen from the front, the corners run clockwise in a picture with rows
  // from the top; a mirror image or a folded quad is no view of a card.
  for (int i = 0; i < 4; ++i)
    if (Cross(corners[static_cast<size_t>(i)], corners[static_cast<size_t>((i + 1) % 4)],
              corners[static_cast<size_t>((i + 2) % 4)]) <= 0)
      return false;
  double area = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2f& a = corners[static_cast<size_t>(i)];
    const cv::Point2f& b = corners[static_cast<size_t>((i + 1) % 4)];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    if (cv::norm(b - a) < 12) return false;
  }
  area = std::abs(area) * 0.5;
  double frame_area = static_cast<double>(frame.width) * frame.height;
  if (area < 600 || area > 16 * frame_area) return false;
  // Some part of it must be in the frame.
  cv::Rect2f bounds(0, 0, static_cast<float>(frame.width), static_cast<float>(frame.height));
  // A close view can have all four corners outside the frame, so the midpoint of one diagonal
  // counts as well.
  return std::any_of(corners.begin(), corners.end(),
                     [&](cv::Point2f c) { return bounds.contains(c); }) ||
         bounds.contains((corners[0] + corners[2]) * 0.5f);
}

// A followed picture moves little between frames: its points fit within
// 1.5 px. A find starts from the feature homography, often in a blurred
// frame, where a tight fit keeps a third of the points and RANSAC runs all
// its rounds; 3 px keeps about half and ends early, and the next frames
// follow at 1.5 px again.
constexpr double kFollowInlierPx = 1.5;
constexpr double kFindInlierPx = 3.0;

// The sizes are taken from the member targets_, not from the parameter, which has been moved from
// by then. This relies on targets_ being declared before tracks_ and observations_.
ImageRecognizer::ImageRecognizer(std::vector<TargetModel> targets, RecognizerOptions options)
    : targets_(std::move(targets)),
      options_(options),
      tracks_(targets_.size()),
      observations_(targets_.size()) {
  // The sixth argument, two points compared per descriptor bit, is what makes plain Hamming
  // distance the right norm for matcher_.
  orb_ = cv::ORB::create(options_.frame_features, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
}

void ImageRecognizer::Reset() {
  for (Track& t : tracks_) t = {};
  for (TargetObservation& o : observations_) o = {};
  frames_since_search_ = 0;
}

// Leaves descriptor row i belonging to keypoint i, which Detect relies on to turn a match back
// into a frame point.
void ImageRecognizer::DetectFeatures(const cv::Mat& gray) {
  frame_keypoints_.clear();
  orb_->detectAndCompute(gray, cv::noArray(), frame_keypoints_, frame_descriptors_);
}

bool ImageRecognizer::Detect(size_t index, const cv::Mat& gray, cv::Matx33d& homography) {
  const TargetModel& t = targets_[index];
  if (frame_descriptors_.rows < options_.min_matches || t.descriptors.rows < 2) return false;
  std::vector<std::vector<cv::DMatch>> knn;
  matcher_.knnMatch(frame_descriptors_, t.descriptors, knn, 2);
  std::vector<cv::Point2f> picture, frame;
  for (const auto& m : knn) {
    // With ratio 0.8, a best distance of 30 against a second of 40 passes (30 < 32), while 33
    // against 40 is dropped as ambiguous.
    if (m.size() < 2 || m[0].distance >= options_.ratio * m[1].distance) continue;
    picture.push_back(t.feature_points[static_cast<size_t>(m[0].trainIdx)]);
    frame.push_back(frame_keypoints_[static_cast<size_t>(m[0].queryIdx)].pt);
  }
  if (static_cast<int>(picture.size()) < options_.min_matches) return false;
  std::vector<uint8_t> inliers;
  cv::Mat h = cv::findHomography(picture, frame, cv::RANSAC, 4.0, inliers, 2000, 0.995);
  if (h.empty() || cv::countNonZero(inliers) < options_.min_match_inliers) return false;
  homography = ToMatx(h);
  std::array<cv::Point2f, 4> quad;
  return PlausibleQuad(homography, t.picture_size, gray.size(), quad);
}

// Draws the picture as the guess predicts it, tracks its corner points from that drawing into the
// frame and fits a new homography to where they went. The flow therefore only has to measure the
// guess's error. Use `out` only when this returns true, as a late refusal leaves it partly filled.
bool ImageRecognizer::Align(const TargetModel& t, const cv::Mat& gray, const cv::Matx33d& guess,
                            int flow_levels, double inlier_px, Alignment& out) const {
  std::array<cv::Point2f, 4> quad;
  if (!PlausibleQuad(guess, t.picture_size, gray.size(), quad)) return false;
  double across = std::max(cv::norm(quad[1] - quad[0]), cv::norm(quad[2] - quad[3]));
  double down = std::max(cv::norm(quad[3] - quad[0]), cv::norm(quad[2] - quad[1]));
  // Picks the pyramid level for the size on screen. A 1024x768 picture seen 300 by 200 pixels
  // large gives min(3.41, 3.84) = 3.41, log2 1.77, level 1. The longer of opposite sides, the
  // smaller ratio and the floor all lean towards the sharper level. No divisor is zero, as
  // PlausibleQuad wants sides of at least 12 px.
  double shrink = std::min(t.picture_size.width / across, t.picture_size.height / down);
  int level = std::clamp(static_cast<int>(std::floor(std::log2(std::max(shrink, 1.0)))), 0,
                         static_cast<int>(t.pyramid.size()) - 1);
  // Room around the quad for points that moved: 64 px for two or more flow levels, 32 px for one.
  const int margin = 16 << std::min(flow_levels, 2);
  cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(quad.begin(), quad.end()));
  box.x -= margin, box.y -= margin, box.width += 2 * margin, box.height += 2 * margin;
  box &= cv::Rect(0, 0, gray.cols, gray.rows);
  if (box.width < 24 || box.height < 24) return false;

  cv::Matx33d to_box = Translation(-box.x, -box.y) * guess;
  cv::Mat drawn, mask = cv::Mat::zeros(box.size(), CV_8U);
  cv::warpPerspective(t.pyramid[static_cast<size_t>(level)], drawn, to_box * FromLevel(level),
                      box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  std::vector<cv::Point> poly;
  for (const cv::Point2f& c : quad) poly.emplace_back(cvRound(c.x - box.x), cvRound(c.y - box.y));
  cv::fillConvexPoly(mask, poly, cv::Scalar(255));
  cv::Mat frame_box = gray(box);
  // The print is lit and exposed differently from its picture: match the
  // drawn picture's brightness and contrast to the frame's first.
  cv::Scalar md, sd, mf, sf;
  cv::meanStdDev(drawn, md, sd, mask);
  cv::meanStdDev(frame_box, mf, sf, mask);
  if (sd[0] < 2 || sf[0] < 2) return false;
  double gain = sf[0] / sd[0];
  // Maps the drawn mean onto the frame's mean and scales the spread. With means 120 and 100 and
  // deviations 50 and 25, the gain is 0.5 and the offset 40, so 120 becomes 100.
  drawn.convertTo(drawn, CV_8U, gain, mf[0] - md[0] * gain);

  // These points are in full-size picture pixels whatever the level, so they go through to_box
  // without FromLevel.
  const auto& candidates = t.track_points[static_cast<size_t>(level)];
  std::vector<cv::Point2f> from, picture;
  std::vector<cv::Point2f> projected;
  cv::perspectiveTransform(candidates, projected, cv::Mat(to_box));
  const float keep_in = 6;
  for (size_t i = 0; i < projected.size(); ++i) {
    const cv::Point2f& p = projected[i];
    if (p.x < keep_in || p.y < keep_in || p.x > box.width - keep_in || p.y > box.height - keep_in)
      continue;
    from.push_back(p);
    picture.push_back(candidates[i]);
  }
  if (static_cast<int>(from.size()) < options_.min_limited_inliers) return false;
  const int window = across < 220 ? 15 : 21;
  std::vector<cv::Point2f> to;
  std::vector<uint8_t> status;
  std::vector<float> error;
  // No start positions are passed, so each search begins at the point's own place in the drawing,
  // which is where the guess expects it.
  cv::calcOpticalFlowPyrLK(
      drawn, frame_box, from, to, status, error, cv::Size(window, window), flow_levels,
      cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.02), 0, 1e-3);
  out.picture_points.clear();
  out.frame_points.clear();
  for (size_t i = 0; i < to.size(); ++i) {
    // The error is the mean grey difference over the window; the negated comparison also drops
    // NaN.
    if (!status[i] || !(error[i] < 24)) continue;
    const cv::Point2f& p = to[i];
    if (p.x < 0 || p.y < 0 || p.x >= box.width || p.y >= box.height) continue;
    out.picture_points.push_back(picture[i]);
    out.frame_points.push_back(p +
                               cv::Point2f(static_cast<float>(box.x), static_cast<float>(box.y)));
  }
  if (static_cast<int>(out.picture_points.size()) < options_.min_limited_inliers) return false;
  std::vector<uint8_t> inliers;
  cv::Mat h = cv::findHomography(out.picture_points, out.frame_points, cv::RANSAC, inlier_px,
                                 inliers, 500, 0.995);
  if (h.empty()) return false;
  size_t kept = 0;
  // Packs the inliers to the front in place; kept never passes i, so no pair is overwritten before
  // it is read. EstimatePose then sees inliers only.
  for (size_t i = 0; i < inliers.size(); ++i)
    if (inliers[i]) {
      out.picture_points[kept] = out.picture_points[i];
      out.frame_points[kept] = out.frame_points[i];
      ++kept;
    }
  out.picture_points.resize(kept);
  out.frame_points.resize(kept);
  if (static_cast<int>(kept) < options_.min_limited_inliers) return false;
  out.homography = ToMatx(h);
  out.correlation = Correlation(drawn, frame_box, mask);
  return PlausibleQuad(out.homography, t.picture_size, gray.size(), quad);
}

// Solves the pose from the inlier pairs, refines it and accepts it by its reprojection error.
// `kind` is left for the caller to set. `previous` is null for a new find, which then takes the
// solution with the smallest error.
bool ImageRecognizer::EstimatePose(const TargetModel& t, const Alignment& a,
                                   const CameraIntrinsics& k, const Track* previous,
                                   TargetObservation& out) const {
  std::vector<cv::Point3f> object;
  object.reserve(a.picture_points.size());
  for (const cv::Point2f& p : a.picture_points) object.push_back(t.ObjectPoint(p));
  cv::Matx33d camera(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
  std::vector<cv::Mat> rvecs, tvecs;
  std::vector<double> errors;
  int solutions =
      cv::solvePnPGeneric(object, a.frame_points, camera, cv::noArray(), rvecs, tvecs, false,
                          cv::SOLVEPNP_IPPE, cv::noArray(), cv::noArray(), errors);
  if (solutions <= 0) return false;
  // A flat target seen nearly face-on fits two poses almost equally well;
  // while following one, keep to the one nearer the last pose.
  size_t best = 0;
  for (size_t i = 1; i < static_cast<size_t>(solutions); ++i) {
    // With a best error of 0.40 px, a rival below 0.65 px counts as equally good, and then the
    // smaller turn from the last pose decides, even against the smaller error.
    bool close_fit = errors[i] < 1.5 * errors[best] + 0.05;
    if (previous && previous->active && close_fit) {
      double di = RotationErrorDegrees(CameraFromTarget(rvecs[i], tvecs[i]).rotation,
                                       previous->pose.rotation);
      double db = RotationErrorDegrees(CameraFromTarget(rvecs[best], tvecs[best]).rotation,
                                       previous->pose.rotation);
      if (di < db) best = i;
    } else if (errors[i] < errors[best]) {
      best = i;
    }
  }
  cv::Mat rvec = rvecs[best], tvec = tvecs[best];
  cv::solvePnPRefineLM(object, a.frame_points, camera, cv::noArray(), rvec, tvec);
  std::vector<cv::Point2f> reprojected;
  cv::projectPoints(object, rvec, tvec, camera, cv::noArray(), reprojected);
  double sum = 0;
  for (size_t i = 0; i < reprojected.size(); ++i) {
    cv::Point2f d = reprojected[i] - a.frame_points[i];
    sum += static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y;
  }
  double rms = std::sqrt(sum / std::max<size_t>(1, reprojected.size()));
  // Written so that a NaN error fails too; a target at or behind the camera plane is refused.
  if (!(rms <= options_.max_reprojection_px) || tvec.at<double>(2) <= 0) return false;
  out.camera_from_target = CameraFromTarget(rvec, tvec);
  out.reprojection_px = rms;
  out.inliers = static_cast<int>(a.picture_points.size());
  std::array<cv::Point2f, 4> quad;
  PlausibleQuad(a.homography, t.picture_size, cv::Size(k.width, k.height), quad);
  out.corners = quad;
  return true;
}

const std::vector<TargetObservation>& ImageRecognizer::Process(const cv::Mat& gray,
                                                               const CameraIntrinsics& k) {
  stats_ = {};
  auto start = Clock::now();
  for (size_t i = 0; i < targets_.size(); ++i) {
    Track& track = tracks_[i];
    TargetObservation& obs = observations_[i];
    if (!track.active) continue;
    Alignment a;
    bool ok = Align(targets_[i], gray, track.homography, 3, kFollowInlierPx, a);
    if (ok) {
      // A large correction is made again from where the first one ended.
      std::vector<cv::Point2f> guessed;
      cv::perspectiveTransform(a.picture_points, guessed, cv::Mat(track.homography));
      double moved = 0;
      for (size_t p = 0; p < guessed.size(); ++p) moved += cv::norm(guessed[p] - a.frame_points[p]);
      moved /= std::max<size_t>(1, guessed.size());
      // The first fit measured flow on a drawing that was noticeably off. Drawing again from the
      // corrected homography gives the flow a closer match; if that pass fails, the first result
      // stands.
      if (moved > 3) {
        Alignment again;
        if (Align(targets_[i], gray, a.homography, 1, kFollowInlierPx, again)) a = std::move(again);
      }
    }
    TargetObservation next;
    if (ok && EstimatePose(targets_[i], a, k, &track, next)) {
      // With the defaults, 16 or more inliers are tracked and 8 to 15 limited; Align has already
      // refused fewer than 8.
      next.kind = next.inliers >= options_.min_track_inliers ? ObservationKind::kTracked
                                                             : ObservationKind::kLimited;
      track.homography = a.homography;
      track.pose = next.camera_from_target;
      obs = next;
    } else {
      // A target lost here is untracked for the search below, so it may be found again in this
      // same frame.
      track.active = false;
      obs = {};
    }
  }
  stats_.tracking_ms = MillisecondsSince(start);

  start = Clock::now();
  int followed = static_cast<int>(
      std::count_if(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.active; }));
  // The counter advances only while some targets, but fewer than max_simultaneous, are followed.
  // With the defaults that means a search on every tenth such frame, and on every frame while
  // nothing is followed.
  bool search = followed == 0 || (followed < options_.max_simultaneous &&
                                  ++frames_since_search_ >= options_.search_interval);
  if (search) frames_since_search_ = 0;
  bool features_ready = false;
  for (size_t i = 0; i < targets_.size() && search; ++i) {
    Track& track = tracks_[i];
    if (track.active) continue;
    observations_[i] = {};
    // The features are shared by all targets searched for: taken once, and only if an untracked
    // target exists.
    if (!features_ready) {
      DetectFeatures(gray);
      features_ready = true;
      stats_.ran_detection = true;
    }
    cv::Matx33d h;
    if (!Detect(i, gray, h)) continue;
    // The alignment takes the feature homography's error out and, by how
    // well the drawn picture matches the frame, confirms that it is there.
    Alignment found;
    if (!Align(targets_[i], gray, h, 2, kFindInlierPx, found)) continue;
    // A new find needs the full tracking count, not the limited one, and a matching picture, which
    // following does not ask for.
    if (found.correlation < options_.min_correlation ||
        static_cast<int>(found.picture_points.size()) < options_.min_track_inliers)
      continue;
    TargetObservation obs;
    if (!EstimatePose(targets_[i], found, k, nullptr, obs)) continue;
    obs.kind = ObservationKind::kDetected;
    track.active = true;
    track.homography = found.homography;
    track.pose = obs.camera_from_target;
    observations_[i] = obs;
    if (++followed >= options_.max_simultaneous) break;
  }
  for (size_t i = 0; i < targets_.size(); ++i)
    if (!tracks_[i].active) observations_[i] = {};
  if (stats_.ran_detection) stats_.detection_ms = MillisecondsSince(start);
  // The caller gets a reference to a member that the next Process or Reset overwrites.
  return observations_;
}

}  // namespace platform::ar::vision
