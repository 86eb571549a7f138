/*
 * Converts between a vertical field of view and pinhole intrinsics, and between tracking statuses
 * and their names.
 */
#include "platform/ar/ar_types.h"

#include <cmath>

namespace platform::ar {

CameraIntrinsics CameraIntrinsics::FromFieldOfView(int width, int height,
                                                   double vertical_fov_degrees) {
  CameraIntrinsics k;
  k.width = width, k.height = height;
  // Half the angle in radians is degrees * pi / 360; a height of 480 at 90 degrees gives 240 /
  // tan(45°) = 240.
  k.fy = k.fx = (height * 0.5) / std::tan(vertical_fov_degrees * M_PI / 360.0);
  // Pixel centres lie on whole numbers, so 640 columns, 0 to 639, centre on 319.5.
  k.cx = (width - 1) * 0.5, k.cy = (height - 1) * 0.5;
  return k;
}

double CameraIntrinsics::verticalFieldOfView() const {
  return fy > 0 ? 2.0 * std::atan((height * 0.5) / fy) * 180.0 / M_PI : 0;
}

const char* TrackingStatusName(TrackingStatus status) {
  switch (status) {
    case TrackingStatus::kNoPose: return "NO_POSE";
    case TrackingStatus::kLimited: return "LIMITED";
    case TrackingStatus::kDetected: return "DETECTED";
    case TrackingStatus::kTracked: return "TRACKED";
    case TrackingStatus::kExtendedTracked: return "EXTENDED_TRACKED";
  }
  return "NO_POSE";
}

// Compares against TrackingStatusName, so both directions share one spelling; the match is exact
// and case matters.
std::optional<TrackingStatus> TrackingStatusFromName(std::string_view name) {
  for (TrackingStatus s :
       {TrackingStatus::kNoPose, TrackingStatus::kLimited, TrackingStatus::kDetected,
        TrackingStatus::kTracked, TrackingStatus::kExtendedTracked})
    if (name == TrackingStatusName(s)) return s;
  return std::nullopt;
}

}  // namespace platform::ar
