// Sections: textures of the room, camera paths, drawing.
#include "platform/ar/vision/test_room.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "platform/ar/vision/pose_math.h"
#include "platform/formats/image_codec.h"
#include "platform/resource/texture.h"

namespace platform::ar::vision {

namespace {

// The floor plan is centred on the origin, so a coordinate plus kHalf gives metres from one wall,
// which is how Render finds its place in the atlas.
constexpr double kHalf = 3.0;  // the room spans -3 ... 3 m in x and z
constexpr double kHeight = 2.6;
constexpr int kFloorSide = 1536;  // pixels for 6 m
constexpr int kCeilingSide = 256;
// 2.6 m at 256 pixels per metre is 665.6, rounded up to whole rows.
constexpr int kWallHeight = 666;  // pixels for 2.6 m
// 1536 pixels over 6 m make 256 per metre, for the floor and the walls alike. The ceiling is one
// flat colour and has a coarser scale of its own.
constexpr double kPixelsPerMetre = kFloorSide / (2 * kHalf);
constexpr int kCeilingRow = kFloorSide;
// The atlas stacks the floor (rows 0 to 1535), the ceiling (1536 to 1791) and then four wall
// strips of 666 rows each. Painting and Render both take their offsets from these constants.
constexpr int kWallRow = kFloorSide + kCeilingSide;

// ---- textures of the room -----------------------------------------------------

uint32_t Hash(int x, int y, uint32_t seed) {
  // Unsigned arithmetic wraps by definition, so negative cells and large products are well defined
  // and a cell gives the same value on every run.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

double Random01(int x, int y, uint32_t seed) {
  // Keeps the low 24 bits and divides by their largest value, so both 0 and 1 can occur.
  return (Hash(x, y, seed) & 0xffffff) / double(0xffffff);
}

double SmoothNoise(double x, double y, uint32_t seed) {
  // floor and not a plain cast, which would round negative positions towards zero and leave the
  // fractions below outside 0 to 1.
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  double fx = x - xi, fy = y - yi;
  // Eases the fractions so that the slope is zero at cell borders and no grid shows: 0.25 becomes
  // 0.15625, and 0.5 stays 0.5.
  fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
  double a = Random01(xi, yi, seed), b = Random01(xi + 1, yi, seed);
  double c = Random01(xi, yi + 1, seed), d = Random01(xi + 1, yi + 1, seed);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// Adds layers of noise, each twice as fine and half as strong as the one before, with its own
// seed. Dividing by the summed strengths (0.9375 for four layers) keeps the result within 0 to 1.
// At least one octave is needed, or the division is 0 by 0.
double Fractal(double x, double y, uint32_t seed, int octaves = 4) {
  double sum = 0, amplitude = 0.5, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * SmoothNoise(x, y, seed + static_cast<uint32_t>(i) * 17u);
    total += amplitude;
    x *= 2, y *= 2, amplitude *= 0.5;
  }
  return sum / total;
}

// Takes red, green, blue from 0 to 1 and returns them in the atlas's BGR order; larger values
// saturate at 255.
cv::Vec3b Bgr(double r, double g, double b) {
  return {cv::saturate_cast<uint8_t>(b * 255), cv::saturate_cast<uint8_t>(g * 255),
          cv::saturate_cast<uint8_t>(r * 255)};
}

// Oak planks 14 cm wide running along z, in staggered lengths.
void PaintFloor(cv::Mat floor) {
  const double plank = 0.14;
  // Rows can be painted in parallel because a pixel's colour depends on its position alone and no
  // two ranges share a row.
  cv::parallel_for_(cv::Range(0, floor.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      for (int x = 0; x < floor.cols; ++x) {
        double wx = x / kPixelsPerMetre, wz = y / kPixelsPerMetre;
        int column = static_cast<int>(wx / plank);
        // Shifts each column's joints by up to 1.3 m, and the next line gives it pieces of 0.9 to
        // 1.5 m, so that joints of neighbouring planks don't line up.
        double offset = Random01(column, 0, 7) * 1.3;
        double length = 0.9 + 0.6 * Random01(column, 1, 11);
        // With an offset of 0.5 and a length of 1.0, wz = 0.8 falls in piece 1, 0.3 m from its
        // start.
        int piece = static_cast<int>(std::floor((wz + offset) / length));
        double along = (wz + offset) - piece * length;
        double across = wx - column * plank;
        double tone = 0.85 + 0.3 * Random01(column, piece, 13);
        // Noise runs ten times faster across the plank than along it, which stretches it into
        // grain. The piece number shifts the pattern, so that pieces of one column differ.
        double grain =
            Fractal(across * 60 + piece * 3.1, along * 6, 19 + static_cast<uint32_t>(column));
        double streak = 0.5 + 0.5 * std::sin((across * 90 + grain * 6) * 3.14159);
        double v = tone * (0.78 + 0.16 * grain + 0.06 * streak);
        bool gap = across < 0.0025 || along < 0.003;
        if (gap) v *= 0.45;
        floor.at<cv::Vec3b>(y, x) = Bgr(0.62 * v, 0.45 * v, 0.29 * v);
      }
    }
  });
}

// Fills the whole strip, so it has to run before windows, doors and posters are painted. The tint
// is red, green, blue from 0 to 1, unlike the BGR scalars passed to OpenCV's drawing calls.
void PaintPlaster(cv::Mat wall, uint32_t seed, cv::Scalar tint) {
  for (int y = 0; y < wall.rows; ++y)
    for (int x = 0; x < wall.cols; ++x) {
      double n = Fractal(x / 40.0, y / 40.0, seed, 3);
      double v = 0.9 + 0.08 * n;
      wall.at<cv::Vec3b>(y, x) = Bgr(tint[0] * v, tint[1] * v, tint[2] * v);
    }
  // The skirting board: 10 cm of white wood along the floor.
  int board = static_cast<int>(0.1 * kPixelsPerMetre);
  cv::rectangle(wall, cv::Rect(0, wall.rows - board, wall.cols, board), cv::Scalar(225, 228, 230),
                cv::FILLED);
  cv::line(wall, {0, wall.rows - board}, {wall.cols, wall.rows - board}, cv::Scalar(170, 172, 175),
           2);
}

// Wall pixels of a point `metres_along` the wall and `metres_up`.
cv::Point WallPixel(double metres_along, double metres_up) {
  // Rows count down from the ceiling: 2.1 m up is 666 - 537.6, cut to row 128. The result is
  // relative to one wall's strip and not to the atlas.
  return {static_cast<int>(metres_along * kPixelsPerMetre),
          static_cast<int>(kWallHeight - metres_up * kPixelsPerMetre)};
}

// `at` is the distance in metres from the wall's left end, seen from inside, to the window's left
// edge.
void PaintWindow(cv::Mat wall, double at) {
  cv::Rect glass(WallPixel(at, 2.1), WallPixel(at + 1.4, 0.9));
  cv::rectangle(wall, glass, cv::Scalar(238, 222, 200), cv::FILLED);
  for (int y = glass.y; y < glass.y + glass.height; ++y)  // sky brighter at the top
    for (int x = glass.x; x < glass.x + glass.width; ++x) {
      // t goes from 0 at the top to 1 at the bottom, so red rises from 0.72 to 0.92 and green from
      // 0.84 to 0.94: the blue pales downwards.
      double t = double(y - glass.y) / glass.height;
      wall.at<cv::Vec3b>(y, x) = Bgr(0.72 + 0.2 * t, 0.84 + 0.1 * t, 0.97);
    }
  // Comes after the sky, which would otherwise paint over the inner half of the frame.
  cv::rectangle(wall, glass, cv::Scalar(245, 245, 245), 14);
  cv::line(wall, {glass.x + glass.width / 2, glass.y},
           {glass.x + glass.width / 2, glass.y + glass.height}, cv::Scalar(245, 245, 245), 10);
}

void PaintDoor(cv::Mat wall, double at) {
  // Reaches down to 0 m, so it covers the skirting board that PaintPlaster drew.
  cv::Rect door(WallPixel(at, 2.05), WallPixel(at + 0.9, 0.0));
  cv::rectangle(wall, door, cv::Scalar(120, 150, 175), cv::FILLED);
  cv::rectangle(wall, door, cv::Scalar(235, 235, 235), 12);
  for (int panel = 0; panel < 2; ++panel) {
    // Each panel takes half the door less a 30 pixel margin: a door 525 high has panels 202 high,
    // starting 30 and 292 below its top.
    cv::Rect p(door.x + 30, door.y + 30 + panel * door.height / 2, door.width - 60,
               door.height / 2 - 60);
    cv::rectangle(wall, p, cv::Scalar(100, 128, 152), 4);
  }
  cv::circle(wall, {door.x + door.width - 40, door.y + door.height / 2}, 9,
             cv::Scalar(60, 170, 200), cv::FILLED);
}

void PaintPoster(cv::Mat wall, double at, uint32_t seed) {
  cv::Rect frame(WallPixel(at, 1.9), WallPixel(at + 0.8, 1.0));
  cv::rectangle(wall, frame, cv::Scalar(40, 40, 45), cv::FILLED);
  cv::Rect inner(frame.x + 14, frame.y + 14, frame.width - 28, frame.height - 28);
  cv::rectangle(wall, inner, cv::Scalar(235, 238, 240), cv::FILLED);
  // A fixed seed repeats the same poster on every run. The draws below share one sequence, so
  // adding or moving one changes all shapes after it.
  cv::RNG rng(seed);
  for (int i = 0; i < 14; ++i) {
    cv::Point c(inner.x + rng.uniform(0, inner.width), inner.y + rng.uniform(0, inner.height));
    cv::Scalar colour(rng.uniform(40, 230), rng.uniform(40, 230), rng.uniform(40, 230));
    int r = rng.uniform(8, 40);
    if (i % 2)
      cv::circle(wall, c, r, colour, cv::FILLED, cv::LINE_AA);
    else
      cv::rectangle(wall, cv::Rect(c.x - r, c.y - r / 2, 2 * r, r), colour, cv::FILLED);
  }
  cv::rectangle(wall, inner, cv::Scalar(40, 40, 45), 2);
}

// ---- camera paths ---------------------------------------------------------------

Pose LookFrom(Vec3 eye, Vec3 at, double roll_degrees) {
  // The roll is multiplied on the right, so it turns the camera about its own viewing axis: the
  // picture tilts while its centre stays on `at`.
  Quat look = math::LookRotation(at - eye, math::kUp);
  return {eye,
          glm::normalize(look * math::AngleAxis(static_cast<float>(roll_degrees), math::kForward))};
}

// A sine between -1 and 1; the period is in the unit of t and the phase in radians.
double Wave(double t, double period, double phase) {
  return std::sin(2 * CV_PI * t / period + phase);
}

// One stop of a camera path. Times must rise strictly from key to key, since HandHeldPose divides
// by their difference.
struct Key {
  double t;
  Vec3 eye, at;
};

// Gives p1 at s = 0 and p2 at s = 1. The outer points only shape the slopes, (p2 - p0) / 2 at p1
// and (p3 - p1) / 2 at p2, so successive pieces join without a kink in s.
Vec3 CatmullRom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float s) {
  float s2 = s * s, s3 = s2 * s;
  return 0.5f * ((2.0f * p1) + (-p0 + p2) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * s3);
}

}  // namespace

// ---- the room ---------------------------------------------------------------------

TestRoom::TestRoom(std::vector<RoomCard> cards) : cards_(std::move(cards)) {
  for (const RoomCard& c : cards_) {
    // Level 0 shares the card's own pixels. Halving goes on until the short side is below 16, as
    // in 100, 50, 25, 13. One pyramid is added per card, so both vectors have the same index.
    std::vector<cv::Mat> pyramid{c.picture};
    while (std::min(pyramid.back().cols, pyramid.back().rows) >= 16) {
      cv::Mat down;
      cv::pyrDown(pyramid.back(), down);
      pyramid.push_back(down);
    }
    card_pyramids_.push_back(std::move(pyramid));
  }
  BuildAtlas();
}

void TestRoom::BuildAtlas() {
  // 1792 + 4 x 666 = 4456 rows. The painters get views into this matrix, so what they draw lands
  // in the atlas directly.
  atlas_.create(kWallRow + 4 * kWallHeight, kFloorSide, CV_8UC3);
  PaintFloor(atlas_(cv::Rect(0, 0, kFloorSide, kFloorSide)));
  atlas_(cv::Rect(0, kCeilingRow, kCeilingSide, kCeilingSide)).setTo(cv::Scalar(236, 238, 240));
  const cv::Scalar tints[4] = {
      {0.93, 0.9, 0.84}, {0.88, 0.91, 0.9}, {0.93, 0.9, 0.84}, {0.9, 0.88, 0.92}};
  for (int i = 0; i < 4; ++i) {
    cv::Mat wall = atlas_(cv::Rect(0, kWallRow + i * kWallHeight, kFloorSide, kWallHeight));
    PaintPlaster(wall, 100u + static_cast<uint32_t>(i), tints[i]);
  }
  // Walls in order: north (z = -3), east (x = +3), south (z = +3), west (x = -3),
  // each painted as seen from inside the room, left to right.
  PaintWindow(atlas_(cv::Rect(0, kWallRow, kFloorSide, kWallHeight)), 2.2);
  // Distances run from the left end, which for the east wall is z = +3, so this poster hangs
  // between z = -0.4 and z = -1.2.
  PaintPoster(atlas_(cv::Rect(0, kWallRow + kWallHeight, kFloorSide, kWallHeight)), 3.4, 5);
  PaintPoster(atlas_(cv::Rect(0, kWallRow + kWallHeight, kFloorSide, kWallHeight)), 1.2, 9);
  PaintDoor(atlas_(cv::Rect(0, kWallRow + 2 * kWallHeight, kFloorSide, kWallHeight)), 3.8);
  PaintPoster(atlas_(cv::Rect(0, kWallRow + 3 * kWallHeight, kFloorSide, kWallHeight)), 2.6, 13);
}

CameraIntrinsics TestRoom::PhoneCamera(int width, int height) {
  CameraIntrinsics k;
  k.width = width, k.height = height;
  // The focal length follows the height alone: 1280 rows give 1000 pixels and 640 give 500, with
  // the same vertical angle. The width only decides how much is seen to the sides.
  k.fx = k.fy = 1000.0 * height / 1280.0;
  // Pixel centres lie at whole numbers, so the middle of 720 columns is 359.5.
  k.cx = (width - 1) * 0.5, k.cy = (height - 1) * 0.5;
  return k;
}

Pose TestRoom::SwayPose(double t) {
  const double tilt = 65;
  // Looking down at 65 degrees from 1.4 m up meets the floor 1.4 / tan(65) = 0.65 m ahead, so
  // standing at that z and facing -z aims at the origin.
  Vec3 eye(0, 1.4, static_cast<float>(1.4 / std::tan(tilt * CV_PI / 180)));
  // The sways have different periods, so the combined movement doesn't visibly repeat after a few
  // seconds.
  eye += Vec3(0.04 * Wave(t, 7.0, 0), 0.015 * Wave(t, 5.3, 1.0), 0.03 * Wave(t, 9.0, 2.0));
  Vec3 euler(static_cast<float>(tilt + 2.5 * Wave(t, 6.1, 1.3)),
             static_cast<float>(180 + 3.0 * Wave(t, 8.0, 0.5)),
             static_cast<float>(1.5 * Wave(t, 7.7, 2.1)));
  return {eye, math::Euler(euler)};
}

Pose TestRoom::HandHeldPose(double t) {
  // The first and last keys lie outside the playable time and only give the spline its slopes at 0
  // and 12 seconds.
  static const Key keys[] = {
      {-1.0, {0.00f, 0.56f, 0.44f}, {0.00f, 0.0f, 0.00f}},
      {0.0, {0.05f, 0.55f, 0.42f}, {0.00f, 0.0f, 0.00f}},
      {2.0, {0.20f, 0.50f, 0.38f}, {0.02f, 0.0f, 0.01f}},
      {3.8, {0.14f, 0.58f, 0.44f}, {0.04f, 0.0f, 0.00f}},
      {4.6, {0.22f, 0.68f, 0.48f}, {0.80f, 0.25f, -0.55f}},
      {5.8, {0.28f, 0.74f, 0.46f}, {1.50f, 0.90f, -1.20f}},
      {6.8, {0.20f, 0.70f, 0.46f}, {0.85f, 0.15f, -0.50f}},
      {7.6, {0.10f, 0.60f, 0.45f}, {0.05f, 0.0f, 0.00f}},
      {9.6, {-0.14f, 0.46f, 0.32f}, {0.00f, 0.0f, 0.00f}},
      {12.0, {-0.05f, 0.50f, 0.36f}, {0.00f, 0.0f, 0.00f}},
      {13.0, {0.00f, 0.52f, 0.40f}, {0.00f, 0.0f, 0.00f}},
  };
  constexpr size_t n = std::size(keys);
  // Also keeps the key lookup in range: at 12 seconds the search stops at i = 8, where keys[i + 2]
  // is the last key. Since the shake uses the clamped time too, the camera stands still outside
  // the path.
  t = std::clamp(t, 0.0, kHandHeldSeconds);
  size_t i = 1;
  while (i + 2 < n && keys[i + 1].t < t) ++i;
  // At t = 5 the search ends at i = 4, between 4.6 and 5.8, and s is 0.4 / 1.2 = 0.33.
  float s = static_cast<float>((t - keys[i].t) / (keys[i + 1].t - keys[i].t));
  Vec3 eye = CatmullRom(keys[i - 1].eye, keys[i].eye, keys[i + 1].eye, keys[i + 2].eye, s);
  Vec3 at = CatmullRom(keys[i - 1].at, keys[i].at, keys[i + 1].at, keys[i + 2].at, s);
  // A hand's shake: a few millimetres and a fraction of a degree.
  eye += Vec3(0.003 * Wave(t, 0.77, 0.3) + 0.0015 * Wave(t, 0.21, 1.1), 0.002 * Wave(t, 0.61, 2.0),
              0.003 * Wave(t, 0.93, 0.7) + 0.001 * Wave(t, 0.19, 2.9));
  Pose pose = LookFrom(eye, at, 3.0 * Wave(t, 5.0, 0.4));
  Quat shake = math::Euler(Vec3(0.35 * Wave(t, 0.59, 0.2) + 0.15 * Wave(t, 0.23, 1.7),
                                0.35 * Wave(t, 0.71, 1.2) + 0.15 * Wave(t, 0.29, 0.6),
                                0.2 * Wave(t, 0.83, 2.2)));
  // Multiplied on the right, so the shake turns about the camera's own axes, after the roll. It
  // stays within half a degree for the first two angles and 0.2 for the third.
  pose.rotation = glm::normalize(pose.rotation * shake);
  return pose;
}

// ---- drawing ----------------------------------------------------------------------

void TestRoom::Render(const Pose& world_from_camera, const CameraIntrinsics& k,
                      cv::Mat& out) const {
  out.create(k.height, k.width, CV_8UC3);
  cv::Mat map_x(k.height, k.width, CV_32F), map_y(k.height, k.width, CV_32F);
  const glm::dmat3 r = glm::mat3_cast(glm::dquat(world_from_camera.rotation));
  const glm::dvec3 c = glm::dvec3(world_from_camera.position);
  cv::parallel_for_(cv::Range(0, k.height), [&](const cv::Range& rows) {
    for (int v = rows.start; v < rows.end; ++v) {
      float* mx = map_x.ptr<float>(v);
      float* my = map_y.ptr<float>(v);
      // The ray through column 0 of this row, turned into the world; the minus changes rows
      // counted downwards into y up. Adding `step` per column saves a rotation per pixel. Rays
      // aren't normalised, which is fine because distances are only compared along one ray.
      glm::dvec3 row = r * glm::dvec3(-k.cx / k.fx, -(v - k.cy) / k.fy, 1.0);
      glm::dvec3 step = r * glm::dvec3(1.0 / k.fx, 0, 0);
      for (int u = 0; u < k.width; ++u) {
        glm::dvec3 d = row + step * static_cast<double>(u);
        double best = 1e30;
        int surface = -1;
        auto consider = [&](double t, int s) {
          if (t > 0 && t < best) best = t, surface = s;
        };
        // Only planes the ray moves towards are tried, which also rules out dividing by zero. From
        // inside a box, the nearest of these is the surface seen. Walls are numbered 2 to 5 in the
        // atlas's order.
        if (d.y < 0) consider(-c.y / d.y, 0);
        if (d.y > 0) consider((kHeight - c.y) / d.y, 1);
        if (d.z < 0) consider((-kHalf - c.z) / d.z, 2);
        if (d.x > 0) consider((kHalf - c.x) / d.x, 3);
        if (d.z > 0) consider((kHalf - c.z) / d.z, 4);
        if (d.x < 0) consider((-kHalf - c.x) / d.x, 5);
        glm::dvec3 p = c + d * best;
        double ax = 0, ay = 0;
        // Rows stay between 0.5 and 664.5 of the strip, so that bilinear sampling never mixes in
        // the strip above or below.
        auto wall = [&](int index, double along, double up) {
          ax = std::clamp(along, 0.0, 2 * kHalf) * kPixelsPerMetre;
          ay = kWallRow + index * kWallHeight +
               std::clamp(kWallHeight - up * kPixelsPerMetre, 0.5, kWallHeight - 1.5);
        };
        switch (surface) {
          case 0:
            // The world origin lands on atlas pixel (768, 768). The row stops at 1534.5 to keep
            // the ceiling's first row out of the blend; columns past the edge are left to the
            // border mode of the remap.
            ax = (p.x + kHalf) * kPixelsPerMetre,
            ay = std::clamp((p.z + kHalf) * kPixelsPerMetre, 0.0, kFloorSide - 1.5);
            break;
          case 1:
            ax = std::clamp((p.x + kHalf) / (2 * kHalf), 0.0, 1.0) * (kCeilingSide - 1),
            ay = kCeilingRow +
                 std::clamp((p.z + kHalf) / (2 * kHalf), 0.0, 1.0) * (kCeilingSide - 1);
            break;
          // Screen right is world -x when facing north (the engine's axes).
          case 2: wall(0, kHalf - p.x, p.y); break;
          case 3: wall(1, kHalf - p.z, p.y); break;
          case 4: wall(2, p.x + kHalf, p.y); break;
          case 5: wall(3, p.z + kHalf, p.y); break;
          default: ax = ay = 0;
        }
        mx[u] = static_cast<float>(ax);
        my[u] = static_cast<float>(ay);
      }
    }
  });
  // The loop above only worked out where each pixel looks in the atlas; the colours are fetched
  // here in one pass.
  cv::remap(atlas_, out, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);

  for (size_t i = 0; i < cards_.size(); ++i) {
    std::vector<cv::Point2f> corners;
    // The result is ignored on purpose: it is also false for a card partly outside the picture,
    // which still has to be drawn. Only an empty corner list, from a corner behind or too near the
    // camera, skips the card.
    CardInView(i, world_from_camera, k, &corners);
    if (corners.size() != 4) continue;
    const RoomCard& card = cards_[i];
    cv::Rect box = cv::boundingRect(corners);
    // Two pixels of room on each side for the soft edge; clipping to the picture then limits the
    // work to what is visible.
    box.x -= 2, box.y -= 2, box.width += 4, box.height += 4;
    box &= cv::Rect(0, 0, k.width, k.height);
    if (box.width <= 0 || box.height <= 0) continue;
    double across = std::max(cv::norm(corners[1] - corners[0]), cv::norm(corners[2] - corners[3]));
    double down = std::max(cv::norm(corners[3] - corners[0]), cv::norm(corners[2] - corners[1]));
    // Picture pixels per drawn pixel, from the longer of each pair of opposite edges and the less
    // shrunken direction, so that the sharper level is preferred. A picture 1000 wide drawn 220
    // wide gives 4.5, hence level 2 (250 wide); an enlarged card uses level 0.
    double shrink = std::min(card.picture.cols / across, card.picture.rows / down);
    const auto& pyramid = card_pyramids_[i];
    int level = std::clamp(static_cast<int>(std::floor(std::log2(std::max(shrink, 1.0)))), 0,
                           static_cast<int>(pyramid.size()) - 1);
    const cv::Mat& src = pyramid[static_cast<size_t>(level)];
    // With pixel centres at whole numbers, the picture's outer edge lies half a pixel beyond the
    // first and last. This makes every level cover the same printed area.
    std::vector<cv::Point2f> from = {{-0.5f, -0.5f},
                                     {src.cols - 0.5f, -0.5f},
                                     {src.cols - 0.5f, src.rows - 0.5f},
                                     {-0.5f, src.rows - 0.5f}};
    std::vector<cv::Point2f> to;
    for (const cv::Point2f& p : corners)
      to.push_back(p - cv::Point2f(static_cast<float>(box.x), static_cast<float>(box.y)));
    cv::Mat h = cv::getPerspectiveTransform(from, to);
    cv::Mat drawn, alpha;
    cv::warpPerspective(src, drawn, h, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    // Warping a picture of ones the same way gives each pixel's coverage, which falls from 1 to 0
    // across the card's edge and blends it smoothly into the floor.
    cv::warpPerspective(cv::Mat(src.size(), CV_32F, cv::Scalar(1)), alpha, h, box.size(),
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat target = out(box);
    for (int y = 0; y < box.height; ++y)
      for (int x = 0; x < box.width; ++x) {
        float a = alpha.at<float>(y, x);
        if (a <= 0) continue;
        // Paper under the room's light: a touch darker and warmer than its picture.
        const cv::Vec3b& s = drawn.at<cv::Vec3b>(y, x);
        cv::Vec3b& d = target.at<cv::Vec3b>(y, x);
        for (int ch = 0; ch < 3; ++ch) {
          // Channel 0 is blue and is dimmed more, so white paper comes out as (219, 235, 235).
          double lit = s[ch] * (ch == 0 ? 0.86 : 0.92);
          d[ch] = cv::saturate_cast<uint8_t>(a * lit + (1 - a) * d[ch]);
        }
      }
  }
}

bool TestRoom::CardInView(size_t index, const Pose& world_from_camera, const CameraIntrinsics& k,
                          std::vector<cv::Point2f>* corners_out) const {
  // An index out of range throws here.
  const RoomCard& card = cards_.at(index);
  const float hw = static_cast<float>(card.width_m / 2), hh = static_cast<float>(card.height_m / 2);
  // Picture corners TL, TR, BR, BL in the card's frame (x to its left).
  const Vec3 local[4] = {{hw, 0, -hh}, {-hw, 0, -hh}, {-hw, 0, hh}, {hw, 0, hh}};
  Pose camera_from_world = world_from_camera.Inverse();
  std::vector<cv::Point2f> corners;
  bool inside = true;
  for (const Vec3& l : local) {
    Vec3 p = camera_from_world.Apply(card.world_from_card.Apply(l));
    cv::Point2d px;
    // Corners nearer than 5 cm count as not visible. One such corner ends the search with an empty
    // list, so callers get four corners or none.
    if (p.z < 0.05f || !Project(k, p, px)) {
      if (corners_out) corners_out->clear();
      return false;
    }
    corners.emplace_back(static_cast<float>(px.x), static_cast<float>(px.y));
    inside = inside && px.x >= 0 && px.y >= 0 && px.x <= k.width - 1 && px.y <= k.height - 1;
  }
  // Handed out even when some lie outside the picture; Render relies on this for cards that are
  // cut off.
  if (corners_out) *corners_out = corners;
  return inside;
}

std::optional<std::string> RoomCardsFromDatabase(const TargetDatabase& db,
                                                 std::vector<RoomCard>& out) {
  if (db.entries.empty()) return std::string("the database holds no target");
  DecodedImage decoded = DecodeImage(db.entries[0].png, db.entries[0].name);
  if (!decoded.texture)
    return "the picture of \"" + db.entries[0].name + "\" cannot be read: " + decoded.error;
  const Texture2D& t = *decoded.texture;
  cv::Mat rgba(t.height(), t.width(), CV_8UC4, const_cast<uint8_t*>(t.pixels().data()));
  RoomCard card;
  // entries[0] and targets[0] are taken as the same target: the picture comes from one, the name
  // and printed size from the other.
  card.name = db.targets[0].name;
  // The conversion makes a copy of its own, so the card's picture outlives the decoded texture
  // that `rgba` merely wraps.
  cv::cvtColor(rgba, card.picture, cv::COLOR_RGBA2BGR);
  card.width_m = db.targets[0].width_m;
  card.height_m = db.targets[0].height_m;
  // Replaces whatever the caller's list held; on an error the list is left alone.
  out = {std::move(card)};
  return std::nullopt;
}

}  // namespace platform::ar::vision
