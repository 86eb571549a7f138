/*
 * Makes the level's meshes and sky pictures from numbers alone. Each mesh function feeds corners
 * to a FlatBuilder, which gives every triangle a normal from its corner order, and takes the
 * finished mesh from it at the end. The mountains and stars draw from seeded generators, so the
 * order of the draws is part of the result: an added or moved draw changes what follows. The sky
 * is coloured row by row before the stars are painted over it.
 */
#include "scenes/game_meshes.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"

namespace sculptora::scenes {

using platform::Mesh;
using platform::Vec2;
using platform::Vec3;

namespace {

constexpr float kPi = 3.14159265f;

// Flat-shaded triangles: each gets its own three vertices and its normal.
class FlatBuilder {
 public:
  explicit FlatBuilder(std::string name) : mesh_(std::make_shared<Mesh>()) {
    mesh_->name = std::move(name);
    mesh_->submeshes.emplace_back();
  }
  void Triangle(Vec3 a, Vec3 b, Vec3 c) {
    // The corner order decides which way the normal points. A triangle with no area, such as half
    // of each ring quad when the inner radius is 0, gets an upward normal instead of a division by
    // zero.
    Vec3 n = glm::cross(b - a, c - a);
    float len = glm::length(n);
    n = len > 0 ? n / len : Vec3(0, 1, 0);
    for (const Vec3& p : {a, b, c}) {
      // The index is taken before the position is added, so it equals the new vertex's place.
      mesh_->submeshes[0].push_back(static_cast<uint32_t>(mesh_->positions.size()));
      mesh_->positions.push_back(p);
      mesh_->normals.push_back(n);
      mesh_->uvs.push_back({p.x * 0.1f, p.z * 0.1f});
    }
  }
  // Corners must run round the edge in order. The split goes from a to c, and a quad that isn't
  // flat folds along that line.
  void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  // Moves the mesh out and leaves the builder's pointer null, so nothing may be added after this
  // call.
  std::shared_ptr<Mesh> Done() { return std::move(mesh_); }

 private:
  std::shared_ptr<Mesh> mesh_;
};

}  // namespace

std::shared_ptr<Mesh> TileMesh(float width, float depth, float height, float bevel) {
  FlatBuilder b("Tile");
  // The bevel must stay below half the width, or inner_x turns negative and the top face's corners
  // swap sides.
  const float x = width / 2, z = depth / 2, inner_x = x - bevel, inner_z = z - bevel;
  const float top = 0, rim = -bevel, bottom = -height;
  // Top face, then the bevel all round, then the sides and the bottom.
  b.Quad({-inner_x, top, -inner_z}, {-inner_x, top, inner_z}, {inner_x, top, inner_z},
         {inner_x, top, -inner_z});
  b.Quad({-inner_x, top, inner_z}, {-x, rim, z - bevel}, {x, rim, z - bevel},
         {inner_x, top, inner_z});
  b.Quad({inner_x, top, -inner_z}, {x, rim, -z + bevel}, {-x, rim, -z + bevel},
         {-inner_x, top, -inner_z});
  b.Quad({inner_x, top, inner_z}, {x, rim, z - bevel}, {x, rim, -z + bevel},
         {inner_x, top, -inner_z});
  b.Quad({-inner_x, top, -inner_z}, {-x, rim, -z + bevel}, {-x, rim, z - bevel},
         {-inner_x, top, inner_z});
  b.Quad({-x, rim, z - bevel}, {-x, bottom, z - bevel}, {x, bottom, z - bevel},
         {x, rim, z - bevel});
  b.Quad({x, rim, -z + bevel}, {x, bottom, -z + bevel}, {-x, bottom, -z + bevel},
         {-x, rim, -z + bevel});
  b.Quad({x, rim, z - bevel}, {x, bottom, z - bevel}, {x, bottom, -z + bevel},
         {x, rim, -z + bevel});
  b.Quad({-x, rim, -z + bevel}, {-x, bottom, -z + bevel}, {-x, bottom, z - bevel},
         {-x, rim, z - bevel});
  b.Quad({-x, bottom, -z + bevel}, {x, bottom, -z + bevel}, {x, bottom, z - bevel},
         {-x, bottom, z - bevel});
  return b.Done();
}

std::shared_ptr<Mesh> DiamondMesh(float radius, float height) {
  FlatBuilder b("Diamond");
  constexpr int kFacets = 8;
  const Vec3 tip{0, -height * 0.62f, 0}, crown{0, height * 0.38f, 0};
  for (int i = 0; i < kFacets; ++i) {
    float a0 = 2 * kPi * i / kFacets, a1 = 2 * kPi * (i + 1) / kFacets;
    Vec3 p0{radius * std::cos(a0), 0, radius * std::sin(a0)};
    Vec3 p1{radius * std::cos(a1), 0, radius * std::sin(a1)};
    // The small ring is as high as the crown point, so the top is a flat table. A radius of 0.34
    // and a height of 0.72 give a table of radius 0.187 at y = 0.274 and a tip at -0.446.
    Vec3 c0 = p0 * 0.55f + Vec3(0, height * 0.38f, 0), c1 = p1 * 0.55f + Vec3(0, height * 0.38f, 0);
    b.Triangle(tip, p1, p0);
    b.Quad(p0, p1, c1, c0);
    b.Triangle(crown, c0, c1);
  }
  return b.Done();
}

std::shared_ptr<Mesh> RingMesh(float inner, float outer, int segments) {
  FlatBuilder b("Ring");
  for (int i = 0; i < segments; ++i) {
    float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
    Vec3 i0{inner * std::cos(a0), 0, inner * std::sin(a0)},
        i1{inner * std::cos(a1), 0, inner * std::sin(a1)};
    Vec3 o0{outer * std::cos(a0), 0, outer * std::sin(a0)},
        o1{outer * std::cos(a1), 0, outer * std::sin(a1)};
    b.Quad(i0, i1, o1, o0);
  }
  return b.Done();
}

std::shared_ptr<Mesh> DiscMesh(float radius, int segments) {
  FlatBuilder b("Disc");
  for (int i = 0; i < segments; ++i) {
    float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
    // The end angle's corner comes before the start angle's, which turns the normal up; swapped,
    // the disc would face down.
    b.Triangle({0, 0, 0}, {radius * std::cos(a1), 0, radius * std::sin(a1)},
               {radius * std::cos(a0), 0, radius * std::sin(a0)});
  }
  return b.Done();
}

std::shared_ptr<Mesh> MountainsMesh(unsigned seed) {
  FlatBuilder b("Mountains");
  std::mt19937 random(seed);
  auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  constexpr int kSides = 7;
  for (int side : {-1, 1}) {
    for (float z = 6; z < 70; z += uniform(16, 24)) {
      // From the lake's shore, well off the lane, so they frame it.
      const Vec3 base{side * uniform(26, 42), -13, z};
      const float radius = uniform(6, 9), peak = uniform(4, 14);
      const float turn = uniform(0, 2 * kPi);
      // The 13 cancels the base's depth, so the summit stands at y = peak, between 4 and 14.
      const Vec3 top = base + Vec3(uniform(-2, 2), 13 + peak, uniform(-2, 2));
      Vec3 ring[kSides];
      for (int k = 0; k < kSides; ++k) {
        float a = turn + 2 * kPi * k / kSides;
        float r = radius * uniform(0.75f, 1.15f);
        ring[k] = base + Vec3(r * std::cos(a), uniform(0, 3), r * std::sin(a));
      }
      // A shoulder half-way up breaks the cone's outline.
      Vec3 middle[kSides];
      // The shoulder points are drawn once, before any face is made, so neighbouring faces share
      // them and no gap opens.
      for (int k = 0; k < kSides; ++k)
        middle[k] =
            glm::mix(ring[k], top, uniform(0.45f, 0.6f)) + Vec3(uniform(-1, 1), 0, uniform(-1, 1));
      for (int k = 0; k < kSides; ++k) {
        int n = (k + 1) % kSides;
        b.Quad(ring[k], middle[k], middle[n], ring[n]);
        b.Triangle(middle[k], top, middle[n]);
      }
    }
  }
  return b.Done();
}

namespace {

// The colour seen along a ray `v` of the sky picture (0 straight up, 0.5
// the horizon, 1 straight down): above, the sky from its top colour to the
// horizon as the plain sky draws it; below, the lake far under the camera
// as the lit shader with fog would show it, fading to the horizon.
Vec3 SkyAlong(float v, const SkyLook& look) {
  const float elevation = (0.5f - v) * kPi;
  if (elevation >= 0) {
    // The top colour is reached where the sine is 0.625, about 39 degrees up. The square root
    // makes the colour leave the horizon quickly: at 5 degrees t is 0.14, but the mix is already
    // 0.37.
    float t = std::clamp(std::sin(elevation) * 1.6f, 0.0f, 1.0f);
    return glm::mix(look.horizon, look.top, std::sqrt(t));
  }
  const float depth = std::max(look.lake_depth, 0.1f);
  // The ray's length down to the lake; the floor under the sine keeps it finite at the horizon.
  // With a depth of 18.4 and fog from 28 to 150, looking 30 degrees down gives 36.8 and a fog of
  // 0.07. From 150 on the horizon colour is all that is left, so lake and sky meet without a seam.
  // fog_end must be greater than fog_start.
  const float distance = depth / std::max(std::sin(-elevation), 1e-4f);
  const float fog =
      std::clamp((distance - look.fog_start) / (look.fog_end - look.fog_start), 0.0f, 1.0f);
  return glm::mix(look.lake, look.horizon, fog);
}

void Put(platform::Texture2D& t, int x, int y, Vec3 c) {
  // Four bytes a pixel, row after row; x and y must lie inside the texture, as nothing checks them
  // here.
  uint8_t* p = &t.pixels()[(static_cast<size_t>(y) * t.width() + x) * 4];
  p[0] = static_cast<uint8_t>(std::lround(std::clamp(c.x, 0.0f, 1.0f) * 255));
  p[1] = static_cast<uint8_t>(std::lround(std::clamp(c.y, 0.0f, 1.0f) * 255));
  p[2] = static_cast<uint8_t>(std::lround(std::clamp(c.z, 0.0f, 1.0f) * 255));
  p[3] = 255;
}

}  // namespace

std::shared_ptr<platform::Texture2D> SkyTexture(const SkyLook& look, int stars) {
  // Rows only change along v; stars need the width to sit in.
  const int width = stars > 0 ? 1024 : 8, height = 512;
  auto sky =
      std::make_shared<platform::Texture2D>(width, height, stars > 0 ? "night_sky" : "day_sky");
  for (int y = 0; y < height; ++y) {
    const Vec3 colour = SkyAlong((y + 0.5f) / height, look);
    for (int x = 0; x < width; ++x) Put(*sky, x, y, colour);
  }
  std::mt19937 random(40);
  for (int i = 0; i < stars; ++i) {
    // Stars fall on rows 0 to 247, which keeps the eight rows above the horizon at row 256 free of
    // them.
    int x = static_cast<int>(random() % width), y = static_cast<int>(random() % (height / 2 - 8));
    float light = (150 + random() % 106) / 255.0f;
    Put(*sky, x, y, {light, light, std::min(1.0f, light + 0.08f)});
  }
  sky->MarkChanged();
  return sky;
}

}  // namespace sculptora::scenes
