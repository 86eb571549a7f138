// TestRoom: a furnished room with printed cards on its floor, drawn on the
// CPU (a per-pixel ray cast into the room's surfaces and a perspective warp
// of each card), so that tests, the headless feed and our own video tool
// have camera pictures whose true camera pose is known exactly.
//
// World: metres, y up, the floor at y = 0, the room 6 m square around the
// origin and 2.6 m high. Cards lie on the floor, their frames as the
// tracker reports targets (y out of the face, +z towards the bottom edge).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/ar_types.h"
#include "platform/ar/target_database.h"

namespace platform::ar::vision {

struct RoomCard {
  std::string name;
  cv::Mat picture;  // BGR
  double width_m = 0, height_m = 0;
  Pose world_from_card;
};

class TestRoom {
 public:
  explicit TestRoom(std::vector<RoomCard> cards);

  // A phone camera held upright: 720 x 1280, about 65 degrees high.
  static CameraIntrinsics PhoneCamera(int width = 720, int height = 1280);
  // The headless feed's camera: 1.4 m up, tilted down at the first card,
  // swaying slowly as a held phone does.
  static Pose SwayPose(double seconds);
  // The bundled video's hand-held path: over the card, away from it for
  // more than two seconds in the middle, and back (12 s).
  static Pose HandHeldPose(double seconds);
  static constexpr double kHandHeldSeconds = 12.0;

  // Draws the view into `out` (BGR, the intrinsics' size).
  void Render(const Pose& world_from_camera, const CameraIntrinsics& k, cv::Mat& out) const;
  // The card's corners in the picture, and whether all four are in it.
  bool CardInView(size_t card, const Pose& world_from_camera, const CameraIntrinsics& k,
                  std::vector<cv::Point2f>* corners = nullptr) const;
  const std::vector<RoomCard>& cards() const { return cards_; }

 private:
  void BuildAtlas();

  std::vector<RoomCard> cards_;
  std::vector<std::vector<cv::Mat>> card_pyramids_;
  cv::Mat atlas_;  // every wall, the floor and the ceiling, BGR
};

// The room's furnishing: the database's first target, lying at the origin
// with its bottom edge towards +z.
std::optional<std::string> RoomCardsFromDatabase(const TargetDatabase& db,
                                                 std::vector<RoomCard>& out);

}  // namespace platform::ar::vision
