// A target as the recogniser uses it: its picture as a grey pyramid, its
// ORB descriptors from every scale with their picture positions, and the
// corner points that tracking follows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/ar_types.h"
#include "platform/ar/target_database.h"

namespace platform::ar::vision {

struct TargetModel {
  std::string name;
  double width_m = 0, height_m = 0;         // printed size
  cv::Size picture_size;                    // full-size picture, pixels
  std::vector<cv::Mat> pyramid;             // grey; level k is 2^-k of the picture
  cv::Mat descriptors;                      // N x 32, CV_8U, every scale stacked
  std::vector<cv::Point2f> feature_points;  // full-size picture pixels, one per row
  // Per pyramid level, points good to follow (full-size picture pixels).
  std::vector<std::vector<cv::Point2f>> track_points;

  // The printed position (metres, x right, y down, z 0) of a picture point.
  cv::Point3f ObjectPoint(cv::Point2f picture) const {
    return {static_cast<float>((picture.x / picture_size.width - 0.5) * width_m),
            static_cast<float>((picture.y / picture_size.height - 0.5) * height_m), 0.0f};
  }
  std::vector<cv::Point2f> Corners() const;
};

// Decodes the entry's picture and gathers the rest; an error text when the
// picture cannot be read or does not match its recorded size.
std::optional<std::string> BuildTargetModel(const TargetInfo& info, const TargetEntry& entry,
                                            TargetModel& out);

// The tool's side: ORB features of a grey picture at several scales.
std::vector<TargetFeatureLevel> ExtractTargetFeatures(const cv::Mat& gray_picture);

}  // namespace platform::ar::vision
