// Between OpenCV's camera convention (x right, y down, z forward; object
// points of a picture: x right, y down, z into it) and the engine's (x
// right, y up, z forward; a target's frame: x to the picture's left, y out
// of its face, z towards its bottom edge). The engine's axes are the mirror
// image of OpenCV's, so each change of frame flips one axis.
#pragma once

#include <opencv2/core.hpp>

#include "platform/ar/ar_types.h"

namespace platform::ar::vision {

// Where the target is, seen from the camera, from solvePnP's rvec and tvec.
Pose CameraFromTarget(const cv::Mat& rvec, const cv::Mat& tvec);
// The other way: rvec and tvec (CV_64F) of a camera-from-target pose.
void ToRvecTvec(const Pose& camera_from_target, cv::Mat& rvec, cv::Mat& tvec);
// A point in the engine's camera frame, in OpenCV's camera frame.
inline cv::Point3d ToCvCamera(Vec3 p) { return {p.x, -p.y, p.z}; }
// Projects a point of the engine's camera frame; false behind the camera.
bool Project(const CameraIntrinsics& k, Vec3 camera_point, cv::Point2d& pixel);

// Angle between two rotations (degrees) and distance between positions.
double RotationErrorDegrees(const Quat& a, const Quat& b);

}  // namespace platform::ar::vision
