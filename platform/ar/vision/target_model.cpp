/*
 * Turns a target's picture into the data that recognition and tracking work from.
 * ExtractTargetFeatures takes ORB features at several scales and gives them as levels whose
 * positions are in full-size picture pixels. BuildTargetModel takes such stored levels together
 * with the encoded picture, decodes and checks the picture, and builds the grey pyramid. It then
 * stacks all levels into one descriptor matrix, with the positions in the same order, and picks
 * corners to track on each pyramid level.
 */
#include "platform/ar/vision/target_model.h"

#include <algorithm>
#include <cmath>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/formats/image_codec.h"
#include "platform/resource/texture.h"

namespace platform::ar::vision {

namespace {

// The picture sizes features are taken at, as fractions of the full size;
// with ORB's own three levels per size they cover a target from its full
// size down to about a tenth of it in the camera picture.
constexpr float kFeatureScales[] = {1.0f, 0.5f, 0.25f, 0.125f};
// Compared with the size after scaling: a picture 300 pixels on its short side is used at 300, 150
// and 75, and the eighth (about 37) is dropped.
constexpr int kSmallestSide = 48;
constexpr int kFeaturesPerScale = 500;
// Grey around the picture, so that features near its edges get described.
constexpr int kBorder = 32;

// Track points keep away from the edges, where the follow window would see
// what lies around the printed picture.
constexpr double kTrackMargin = 0.07;
constexpr int kTrackPointsPerLevel = 150;
// Halving stops before the short side would fall below this: 400 gives levels of 400, 200, 100 and
// 50, since 25 is too small.
constexpr int kSmallestPyramidSide = 40;

}  // namespace

// Clockwise from the top left, at the picture's outer bounds rather than its last pixels, so
// ObjectPoint maps them to exactly half the printed size on either side of the centre.
std::vector<cv::Point2f> TargetModel::Corners() const {
  float w = static_cast<float>(picture_size.width), h = static_cast<float>(picture_size.height);
  return {{0, 0}, {w, 0}, {w, h}, {0, h}};
}

std::vector<TargetFeatureLevel> ExtractTargetFeatures(const cv::Mat& gray) {
  std::vector<TargetFeatureLevel> levels;
  cv::Ptr<cv::ORB> orb =
      cv::ORB::create(kFeaturesPerScale, 1.2f, 3, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
  for (float scale : kFeatureScales) {
    cv::Mat scaled;
    cv::resize(gray, scaled, cv::Size(), scale, scale,
               scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    // The scales only get smaller, so once one is too small the rest are as well.
    if (std::min(scaled.cols, scaled.rows) < kSmallestSide) break;
    cv::Mat padded;
    cv::copyMakeBorder(scaled, padded, kBorder, kBorder, kBorder, kBorder, cv::BORDER_CONSTANT,
                       cv::Scalar(128));
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    orb->detectAndCompute(padded, cv::noArray(), keypoints, descriptors);
    TargetFeatureLevel level;
    level.scale = scale;
    for (size_t i = 0; i < keypoints.size(); ++i) {
      const cv::KeyPoint& k = keypoints[i];
      // Takes off the border, then undoes the scale: x = 132 in the padded half-size picture is
      // (132 - 32) / 0.5 = 200 in the full one.
      float x = (k.pt.x - kBorder) / scale, y = (k.pt.y - kBorder) / scale;
      // Drops features centred in the added border. Row i of the ORB output belongs to keypoint i,
      // so the descriptor is read by i and not by the number kept so far.
      if (x < 0 || y < 0 || x > static_cast<float>(gray.cols) || y > static_cast<float>(gray.rows))
        continue;
      level.keypoints.push_back({x, y, k.size / scale, k.angle, k.response, k.octave});
      const uint8_t* row = descriptors.ptr<uint8_t>(static_cast<int>(i));
      level.descriptors.insert(level.descriptors.end(), row, row + kDescriptorBytes);
    }
    levels.push_back(std::move(level));
  }
  return levels;
}

std::optional<std::string> BuildTargetModel(const TargetInfo& info, const TargetEntry& entry,
                                            TargetModel& out) {
  DecodedImage decoded = DecodeImage(entry.png, entry.name);
  if (!decoded.texture)
    return "the picture of \"" + entry.name + "\" cannot be read: " + decoded.error;
  const Texture2D& t = *decoded.texture;
  // The stored feature positions are pixels of the recorded size, and would not fit a picture of
  // another size.
  if (static_cast<uint32_t>(t.width()) != entry.width ||
      static_cast<uint32_t>(t.height()) != entry.height)
    return "the picture of \"" + entry.name + "\" is not of its recorded size";
  TargetModel m;
  m.name = info.name;
  m.width_m = info.width_m;
  m.height_m = info.height_m;
  m.picture_size = cv::Size(t.width(), t.height());
  // Wraps the texture's pixels without copying them. The conversion only reads them, and the grey
  // picture has its own memory, so the model doesn't depend on the decoded texture afterwards.
  cv::Mat rgba(t.height(), t.width(), CV_8UC4, const_cast<uint8_t*>(t.pixels().data()));
  cv::Mat gray;
  cv::cvtColor(rgba, gray, cv::COLOR_RGBA2GRAY);
  m.pyramid.push_back(gray);
  while (std::min(m.pyramid.back().cols, m.pyramid.back().rows) / 2 >= kSmallestPyramidSide) {
    cv::Mat down;
    cv::pyrDown(m.pyramid.back(), down);
    m.pyramid.push_back(down);
  }
  size_t count = 0;
  for (const TargetFeatureLevel& level : entry.levels) count += level.keypoints.size();
  m.descriptors.create(static_cast<int>(count), static_cast<int>(kDescriptorBytes), CV_8U);
  int row = 0;
  for (const TargetFeatureLevel& level : entry.levels)
    for (size_t i = 0; i < level.keypoints.size(); ++i, ++row) {
      // The row runs on across levels, so descriptor row r and feature_points[r] stay one feature:
      // after a first level of 500, the next level starts at row 500.
      std::copy_n(level.descriptors.data() + i * kDescriptorBytes, kDescriptorBytes,
                  m.descriptors.ptr<uint8_t>(row));
      m.feature_points.emplace_back(level.keypoints[i].x, level.keypoints[i].y);
    }
  for (size_t k = 0; k < m.pyramid.size(); ++k) {
    const cv::Mat& level = m.pyramid[k];
    cv::Mat mask = cv::Mat::zeros(level.size(), CV_8U);
    // The margin is taken in this level's own pixels: 640 columns lose 44 on each side and keep
    // 552.
    int mx = static_cast<int>(level.cols * kTrackMargin),
        my = static_cast<int>(level.rows * kTrackMargin);
    mask(cv::Rect(mx, my, level.cols - 2 * mx, level.rows - 2 * my)).setTo(255);
    std::vector<cv::Point2f> corners;
    // Spreads the points over the picture: 480 pixels on the short side keep them 20 apart, while
    // small levels fall back to 2.5.
    double min_distance = std::max(2.5, std::min(level.cols, level.rows) / 24.0);
    cv::goodFeaturesToTrack(level, corners, kTrackPointsPerLevel, 0.01, min_distance, mask, 5);
    float to_full = static_cast<float>(1 << k);
    for (cv::Point2f& c : corners)
      c = (c + cv::Point2f(0.5f, 0.5f)) * to_full - cv::Point2f(0.5f, 0.5f);
    // Pushed even when no corner was found, so that track_points[k] stays with pyramid[k].
    m.track_points.push_back(std::move(corners));
  }
  // Written only on success; after an error the caller's model is as it was.
  out = std::move(m);
  return std::nullopt;
}

}  // namespace platform::ar::vision
