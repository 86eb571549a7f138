/*
 * Converts poses between OpenCV's camera, whose y points down, and the engine's, whose y points
 * up, and compares rotations. CameraFromTarget and ToRvecTvec undo each other, so they must change
 * together.
 */
#include "platform/ar/vision/pose_math.h"

#include <cmath>

#include <opencv2/calib3d.hpp>

namespace platform::ar::vision {

namespace {

// Object frame (OpenCV) to target frame (engine): x -> -x, y -> z, z -> -y.
const cv::Matx33d kTargetFromObject(-1, 0, 0,  //
                                    0, 0, -1,  //
                                    0, 1, 0);
// Its own inverse, so both conversions use it as is. It mirrors, and so does kTargetFromObject;
// the two mirrors cancel, which leaves a proper rotation for ToQuat.
const cv::Matx33d kFlipY(1, 0, 0, 0, -1, 0, 0, 0, 1);

Quat ToQuat(const cv::Matx33d& m) {
  glm::dmat3 g;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) g[c][r] = m(r, c);
  return Quat(glm::normalize(glm::quat_cast(g)));
}

cv::Matx33d ToMatx(const Quat& q) {
  glm::dmat3 g = glm::mat3_cast(glm::dquat(q));
  cv::Matx33d m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = g[c][r];
  return m;
}

}  // namespace

Pose CameraFromTarget(const cv::Mat& rvec, const cv::Mat& tvec) {
  cv::Mat r64, t64;
  rvec.convertTo(r64, CV_64F);
  tvec.convertTo(t64, CV_64F);
  cv::Matx33d rcv;
  cv::Rodrigues(r64, rcv);
  // p_engine_camera = F * (Rcv * p_object + t), p_object = T^-1 * p_target.
  cv::Matx33d m = kFlipY * rcv * kTargetFromObject.t();
  cv::Vec3d t(t64.at<double>(0), t64.at<double>(1), t64.at<double>(2));
  cv::Vec3d p = kFlipY * t;
  return {Vec3(p[0], p[1], p[2]), ToQuat(m)};
}

void ToRvecTvec(const Pose& camera_from_target, cv::Mat& rvec, cv::Mat& tvec) {
  cv::Matx33d m = ToMatx(camera_from_target.rotation);
  cv::Matx33d rcv = kFlipY * m * kTargetFromObject;
  cv::Rodrigues(cv::Mat(rcv), rvec);
  Vec3 p = camera_from_target.position;
  tvec = (cv::Mat_<double>(3, 1) << p.x, -p.y, p.z);
}

bool Project(const CameraIntrinsics& k, Vec3 camera_point, cv::Point2d& pixel) {
  if (camera_point.z <= 1e-6f) return false;
  pixel.x = k.cx + k.fx * camera_point.x / camera_point.z;
  // Rows grow downwards, hence the minus: y = 0.1 at z = 1 with fy 500 and cy 240 gives row 190.
  pixel.y = k.cy - k.fy * camera_point.y / camera_point.z;
  return true;
}

double RotationErrorDegrees(const Quat& a, const Quat& b) {
  glm::dquat qa = glm::normalize(glm::dquat(a)), qb = glm::normalize(glm::dquat(b));
  // q and -q are the same rotation, hence abs; min keeps rounding above 1 from making acos NaN.
  double d = std::min(1.0, std::abs(glm::dot(qa, qb)));
  return glm::degrees(2.0 * std::acos(d));
}

}  // namespace platform::ar::vision
