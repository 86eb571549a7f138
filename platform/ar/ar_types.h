// Values the AR tracking component hands around: poses, camera intrinsics,
// tracking statuses and hit-test results.
//
// World space is the engine's: metres, y up. A target's own frame has its
// origin at the picture's centre, y out of its face and +z towards its
// bottom edge (so x points to the picture's left as one reads it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/math.h"

namespace platform::ar {

// A rigid transform: where a frame's origin is and how it is turned, in the
// frame it is given in (usually the world).
struct Pose {
  Vec3 position{0, 0, 0};
  Quat rotation{1, 0, 0, 0};

  Vec3 Apply(Vec3 p) const { return rotation * p + position; }
  Pose Inverse() const {
    Quat inv = glm::inverse(rotation);
    return {inv * -position, inv};
  }
  // this ∘ other: other's frame given in this one's.
  Pose operator*(const Pose& other) const {
    return {Apply(other.position), glm::normalize(rotation * other.rotation)};
  }
};

// A camera picture's size and pinhole intrinsics, in pixels with rows from
// the top (the usual image convention).
struct CameraIntrinsics {
  int width = 0;
  int height = 0;
  double fx = 0, fy = 0, cx = 0, cy = 0;

  bool valid() const { return width > 0 && height > 0 && fx > 0 && fy > 0; }
  // A centred lens of the given vertical field of view (degrees).
  static CameraIntrinsics FromFieldOfView(int width, int height, double vertical_fov_degrees);
  double verticalFieldOfView() const;
};

// A target's tracking status, as the component reports it.
enum class TrackingStatus { kNoPose, kLimited, kDetected, kTracked, kExtendedTracked };

// "NO_POSE", "LIMITED", "DETECTED", "TRACKED", "EXTENDED_TRACKED".
const char* TrackingStatusName(TrackingStatus status);
std::optional<TrackingStatus> TrackingStatusFromName(std::string_view name);
// Detected, tracked and extended tracked count as having a pose.
inline bool HasPose(TrackingStatus s) {
  return s == TrackingStatus::kDetected || s == TrackingStatus::kTracked ||
         s == TrackingStatus::kExtendedTracked;
}

// Where a ray from the camera met the floor.
struct HitTestResult {
  Vec3 position{0, 0, 0};
  Quat rotation{1, 0, 0, 0};  // the plane's frame: y along its normal
  double distance = 0;        // from the camera, metres
  int generation = 0;         // the tracking run it belongs to
};

}  // namespace platform::ar
