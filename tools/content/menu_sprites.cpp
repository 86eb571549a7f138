/*
 * Draws the menu's pictures from formulas and writes them as PNG files. An icon is a
 * signed-distance function over a unit square, negative inside the shape, and Coverage turns that
 * distance into an opacity for one pixel. A Painter maps a pixel centre to a straight-alpha
 * colour; painters can wrap one another, as when an icon is laid over a button face.
 * MakeMenuSprites first gathers names, sizes and painters in a list, and the pixels are computed
 * only when WritePng runs each painter. The icon table is built on first use and shared by later
 * lookups.
 */
#include "menu_sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/formats/image_codec.h"

namespace content {

namespace {

namespace fs = std::filesystem;
using V = platform::Vec2;

constexpr float kPi = 3.14159265f;

// Straight alpha: the colour is not multiplied by `a`. Channels are meant for 0…1, but nothing
// clamps them before WritePng does.
struct Rgba {
  float r, g, b, a;
};

// Takes 0xRRGGBB; 0xe8734a gives 232/255, 115/255 and 74/255, about 0.91, 0.45 and 0.29. Opacity
// comes separately, in `alpha`.
Rgba Hex(uint32_t rgb, float alpha = 1) {
  return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, alpha};
}

// "Over" of straight-alpha colours.
Rgba Over(Rgba top, Rgba bottom) {
  // Half-opaque white over half-opaque black gives a = 0.5 + 0.5 * 0.5 = 0.75 and a grey of 0.5 /
  // 0.75, about 0.67.
  float a = top.a + bottom.a * (1 - top.a);
  // Two fully transparent inputs would otherwise divide by zero in `mix`.
  if (a <= 0) return {0, 0, 0, 0};
  auto mix = [&](float t, float b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

// Scales opacity only; with straight alpha the colour must stay as it is, or soft edges would
// darken.
Rgba WithAlpha(Rgba c, float coverage) { return {c.r, c.g, c.b, c.a * coverage}; }

// ---- signed distances in a unit square (y down) ----------------------------

using Shape = std::function<float(V)>;

// Like the other distances here: below zero inside, zero on the edge, above zero outside, in the
// units of `p`.
float Circle(V p, V c, float r) { return glm::length(p - c) - r; }
// `w` is the full line width, half of it on either side of radius `r`.
float Ring(V p, V c, float r, float w) { return std::abs(glm::length(p - c) - r) - w / 2; }
float Segment(V p, V a, V b, float w) {
  V pa = p - a, ba = b - a;
  // `h` is the position of the nearest point along a to b; clamping it to the ends gives round
  // caps. The 1e-6 floor keeps a segment of zero length from dividing by zero, so it becomes a dot
  // of diameter `w`.
  float h = std::clamp(glm::dot(pa, ba) / std::max(1e-6f, glm::dot(ba, ba)), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - w / 2;
}
float Box(V p, V c, V half, float r) {
  // `half` includes the rounding: the box is shrunk by `r` here and the final `- r` grows it back
  // with round corners. So `r` should not exceed the smaller half side. The first term below
  // measures outside the shrunken box, the second inside it.
  V q = glm::abs(p - c) - half + V(r);
  return glm::length(glm::max(q, V(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
float BoxOutline(V p, V c, V half, float r, float w) { return std::abs(Box(p, c, half, r)) - w / 2; }
// An arc of a ring from angle a0 to a1 (radians, y down, 0 along +x).
float Arc(V p, V c, float r, float w, float a0, float a1) {
  V d = p - c;
  float angle = std::atan2(d.y, d.x);
  // Tests whether `a` lies in the sweep from a0 to a1. Adding two full turns keeps fmod's argument
  // positive for the angles used here. For a0 = pi, a1 = 2 pi, a point straight above the centre
  // has angle -pi/2, so t = 0.5 pi, within the sweep of pi. The sweep itself is wrapped too, so it
  // must stay below a full turn.
  auto inside = [&](float a) {
    float t = std::fmod(a - a0 + 4 * kPi, 2 * kPi);
    return t <= std::fmod(a1 - a0 + 4 * kPi, 2 * kPi);
  };
  // Beside the sweep the ring applies; elsewhere the nearer end point counts, which gives the arc
  // round caps.
  if (inside(angle)) return std::abs(glm::length(d) - r) - w / 2;
  V e0 = c + r * V(std::cos(a0), std::sin(a0)), e1 = c + r * V(std::cos(a1), std::sin(a1));
  return std::min(glm::length(p - e0), glm::length(p - e1)) - w / 2;
}
// A polyline through the points, round joins.
float Path(V p, std::initializer_list<V> points, float w) {
  // With fewer than two points this large distance is returned and nothing gets drawn. The path is
  // not closed by itself: repeat the first point at the end for that.
  float d = 1e9f;
  const V* prev = nullptr;
  for (const V& q : points) {
    if (prev) d = std::min(d, Segment(p, *prev, q, w));
    prev = &q;
  }
  return d;
}
float Union(std::initializer_list<float> ds) { return std::min(ds); }
// A point is inside the result when it is inside `a` and outside `b`; negating `b` swaps its
// inside and outside.
float Subtract(float a, float b) { return std::max(a, -b); }

// Line width as a share of the icon's side: 0.075 * 96 = 7.2 pixels in a 96 pixel icon.
constexpr float kStroke = 0.075f;

// The icons, drawn in white.
const std::vector<std::pair<const char*, Shape>>& Icons() {
  // Static, so the shapes are built once and references to them stay valid. The first entry
  // doubles as the fallback of IconShape, so the order matters there, and the names become part of
  // the file names.
  static const std::vector<std::pair<const char*, Shape>> icons = {
      {"menu", [](V p) {
         return Union({Segment(p, {0.24f, 0.3f}, {0.76f, 0.3f}, kStroke), Segment(p, {0.24f, 0.5f}, {0.76f, 0.5f}, kStroke),
                       Segment(p, {0.24f, 0.7f}, {0.76f, 0.7f}, kStroke)});
       }},
      {"close", [](V p) {
         return Union({Segment(p, {0.3f, 0.3f}, {0.7f, 0.7f}, kStroke), Segment(p, {0.7f, 0.3f}, {0.3f, 0.7f}, kStroke)});
       }},
      {"back", [](V p) { return Path(p, {{0.6f, 0.26f}, {0.36f, 0.5f}, {0.6f, 0.74f}}, kStroke); }},
      {"user", [](V p) {
         // The rounded box reaches from y = 0.6 down to 1.08; the max with `p.y - 0.8` cuts it
         // flat at 0.8, leaving only the shoulders.
         float body = std::max(Box(p, {0.5f, 0.84f}, {0.27f, 0.24f}, 0.24f), p.y - 0.8f);
         return Union({Circle(p, {0.5f, 0.36f}, 0.15f), body});
       }},
      {"cube", [](V p) {
         // The outline repeats its first point to close the hexagon; the other lines meet at the
         // centre to show the three visible faces.
         return Union({Path(p, {{0.5f, 0.2f}, {0.78f, 0.35f}, {0.78f, 0.66f}, {0.5f, 0.81f}, {0.22f, 0.66f},
                                {0.22f, 0.35f}, {0.5f, 0.2f}}, kStroke),
                       Path(p, {{0.22f, 0.35f}, {0.5f, 0.5f}, {0.78f, 0.35f}}, kStroke),
                       Segment(p, {0.5f, 0.5f}, {0.5f, 0.81f}, kStroke)});
       }},
      {"ar", [](V p) {
         float brackets = Union({Path(p, {{0.16f, 0.32f}, {0.16f, 0.16f}, {0.32f, 0.16f}}, kStroke),
                                 Path(p, {{0.68f, 0.16f}, {0.84f, 0.16f}, {0.84f, 0.32f}}, kStroke),
                                 Path(p, {{0.84f, 0.68f}, {0.84f, 0.84f}, {0.68f, 0.84f}}, kStroke),
                                 Path(p, {{0.32f, 0.84f}, {0.16f, 0.84f}, {0.16f, 0.68f}}, kStroke)});
         // Shrinks the cube to 0.62 about the centre by enlarging the point instead: the corner at
         // x = 0.22 lands at 0.5 - 0.28 * 0.62, about 0.33, inside the brackets. The result is
         // multiplied by 0.62 to turn distances back into units of `p`, and the wider stroke makes
         // up for part of the shrinking.
         V q = (p - V(0.5f)) / 0.62f + V(0.5f);
         float cube = Union({Path(q, {{0.5f, 0.2f}, {0.78f, 0.35f}, {0.78f, 0.66f}, {0.5f, 0.81f}, {0.22f, 0.66f},
                                      {0.22f, 0.35f}, {0.5f, 0.2f}}, kStroke * 1.3f),
                             Path(q, {{0.22f, 0.35f}, {0.5f, 0.5f}, {0.78f, 0.35f}}, kStroke * 1.3f),
                             Segment(q, {0.5f, 0.5f}, {0.5f, 0.81f}, kStroke * 1.3f)}) * 0.62f;
         return Union({brackets, cube});
       }},
      {"game", [](V p) {
         // A game pad: the cross on the left, two buttons on the right.
         return Union({BoxOutline(p, {0.5f, 0.52f}, {0.33f, 0.2f}, 0.17f, kStroke),
                       Segment(p, {0.27f, 0.52f}, {0.43f, 0.52f}, kStroke), Segment(p, {0.35f, 0.44f}, {0.35f, 0.6f}, kStroke),
                       Circle(p, {0.62f, 0.56f}, 0.045f), Circle(p, {0.71f, 0.47f}, 0.045f)});
       }},
      {"landscape", [](V p) {
         return Union({BoxOutline(p, {0.5f, 0.5f}, {0.32f, 0.27f}, 0.06f, kStroke),
                       Path(p, {{0.2f, 0.7f}, {0.4f, 0.46f}, {0.55f, 0.62f}, {0.64f, 0.53f}, {0.8f, 0.7f}}, kStroke),
                       Circle(p, {0.63f, 0.36f}, 0.06f)});
       }},
      {"walk", [](V p) {
         // Sole and heel are separate boxes: the sole ends 0.11 below `c`, the heel starts at 0.17
         // - 0.04 = 0.13, so a narrow gap stays between them.
         auto foot = [&](V c) {
           return Union({Box(p, c, {0.07f, 0.11f}, 0.07f), Box(p, c + V(0, 0.17f), {0.06f, 0.04f}, 0.04f)});
         };
         return Union({foot({0.38f, 0.28f}), foot({0.62f, 0.5f})});
       }},
      {"bag", [](V p) {
         // With y down, pi to 2 pi runs over the top, so the arc is a handle. Its ends sit at y =
         // 0.38, the upper edge of the box (0.6 - 0.22).
         return Union({BoxOutline(p, {0.5f, 0.6f}, {0.26f, 0.22f}, 0.05f, kStroke),
                       Arc(p, {0.5f, 0.38f}, 0.12f, kStroke, kPi, 2 * kPi)});
       }},
      {"pencil", [](V p) {
         return Union({Segment(p, {0.3f, 0.7f}, {0.68f, 0.32f}, kStroke * 2.2f),
                       Segment(p, {0.24f, 0.78f}, {0.3f, 0.7f}, kStroke), Segment(p, {0.2f, 0.82f}, {0.5f, 0.82f}, kStroke * 0.7f)});
       }},
      {"calendar", [](V p) {
         return Union({BoxOutline(p, {0.5f, 0.55f}, {0.29f, 0.26f}, 0.06f, kStroke),
                       Segment(p, {0.22f, 0.42f}, {0.78f, 0.42f}, kStroke), Segment(p, {0.36f, 0.2f}, {0.36f, 0.32f}, kStroke),
                       Segment(p, {0.64f, 0.2f}, {0.64f, 0.32f}, kStroke), Circle(p, {0.38f, 0.6f}, 0.045f),
                       Circle(p, {0.5f, 0.6f}, 0.045f), Circle(p, {0.62f, 0.6f}, 0.045f)});
       }},
      {"gift", [](V p) {
         return Union({BoxOutline(p, {0.5f, 0.6f}, {0.27f, 0.2f}, 0.04f, kStroke),
                       Segment(p, {0.2f, 0.42f}, {0.8f, 0.42f}, kStroke), Segment(p, {0.5f, 0.42f}, {0.5f, 0.8f}, kStroke),
                       Ring(p, {0.42f, 0.32f}, 0.08f, kStroke), Ring(p, {0.58f, 0.32f}, 0.08f, kStroke)});
       }},
      {"printer", [](V p) {
         // The upper sheet ends at y = 0.37, just where the body's outline starts (0.52 - 0.15);
         // move both together.
         return Union({BoxOutline(p, {0.5f, 0.52f}, {0.3f, 0.15f}, 0.05f, kStroke),
                       Path(p, {{0.34f, 0.37f}, {0.34f, 0.2f}, {0.66f, 0.2f}, {0.66f, 0.37f}}, kStroke),
                       BoxOutline(p, {0.5f, 0.72f}, {0.16f, 0.1f}, 0.02f, kStroke)});
       }},
      {"mail", [](V p) {
         return Union({BoxOutline(p, {0.5f, 0.5f}, {0.3f, 0.21f}, 0.05f, kStroke),
                       Path(p, {{0.22f, 0.34f}, {0.5f, 0.54f}, {0.78f, 0.34f}}, kStroke)});
       }},
      {"list", [](V p) {
         return Union({Circle(p, {0.27f, 0.3f}, 0.045f), Circle(p, {0.27f, 0.5f}, 0.045f), Circle(p, {0.27f, 0.7f}, 0.045f),
                       Segment(p, {0.4f, 0.3f}, {0.76f, 0.3f}, kStroke), Segment(p, {0.4f, 0.5f}, {0.76f, 0.5f}, kStroke),
                       Segment(p, {0.4f, 0.7f}, {0.76f, 0.7f}, kStroke)});
       }},
      {"face", [](V p) {
         // The mouth's angles, 0.2 pi to 0.8 pi, lie on the lower side of the circle because y
         // points down, so it curves as a smile.
         return Union({Path(p, {{0.16f, 0.32f}, {0.16f, 0.16f}, {0.32f, 0.16f}}, kStroke),
                       Path(p, {{0.68f, 0.16f}, {0.84f, 0.16f}, {0.84f, 0.32f}}, kStroke),
                       Path(p, {{0.84f, 0.68f}, {0.84f, 0.84f}, {0.68f, 0.84f}}, kStroke),
                       Path(p, {{0.32f, 0.84f}, {0.16f, 0.84f}, {0.16f, 0.68f}}, kStroke),
                       Ring(p, {0.5f, 0.5f}, 0.22f, kStroke), Circle(p, {0.42f, 0.45f}, 0.035f),
                       Circle(p, {0.58f, 0.45f}, 0.035f), Arc(p, {0.5f, 0.5f}, 0.11f, kStroke * 0.8f, 0.2f * kPi, 0.8f * kPi)});
       }},
      {"gear", [](V p) {
         V d = p - V(0.5f);
         float angle = std::atan2(d.y, d.x);
         // The cosine passes 0.1 eight times a turn, giving eight teeth; the radius is 0.305 on a
         // tooth and 0.23 between teeth.
         float tooth = std::cos(8 * angle) > 0.1f ? 0.075f : 0.0f;
         float outer = glm::length(d) - (0.23f + tooth);
         return Subtract(outer, Circle(p, {0.5f, 0.5f}, 0.1f));
       }},
      {"signout", [](V p) {
         return Union({Path(p, {{0.5f, 0.24f}, {0.24f, 0.24f}, {0.24f, 0.76f}, {0.5f, 0.76f}}, kStroke),
                       Segment(p, {0.4f, 0.5f}, {0.8f, 0.5f}, kStroke), Path(p, {{0.66f, 0.36f}, {0.8f, 0.5f}, {0.66f, 0.64f}}, kStroke)});
       }},
      {"again", [](V p) {
         // Angles grow clockwise on screen. The sweep of 1.7 pi leaves a gap of 0.3 pi centred at
         // the top, and the arrowhead sits at its right end.
         return Union({Arc(p, {0.5f, 0.52f}, 0.24f, kStroke, -0.35f * kPi, 1.35f * kPi),
                       Path(p, {{0.58f, 0.18f}, {0.72f, 0.3f}, {0.56f, 0.38f}}, kStroke)});
       }},
      {"key", [](V p) {
         return Union({Ring(p, {0.32f, 0.5f}, 0.12f, kStroke), Segment(p, {0.44f, 0.5f}, {0.8f, 0.5f}, kStroke),
                       Segment(p, {0.68f, 0.5f}, {0.68f, 0.62f}, kStroke), Segment(p, {0.78f, 0.5f}, {0.78f, 0.6f}, kStroke)});
       }},
      {"plus", [](V p) {
         return Union({Segment(p, {0.28f, 0.5f}, {0.72f, 0.5f}, kStroke * 1.2f), Segment(p, {0.5f, 0.28f}, {0.5f, 0.72f}, kStroke * 1.2f)});
       }},
      {"minus", [](V p) { return Segment(p, {0.28f, 0.5f}, {0.72f, 0.5f}, kStroke * 1.2f); }},
      {"note", [](V p) {
         // The stems stand 0.09 right of the heads' centres, within their radius of 0.1, so each
         // stem joins its head.
         return Union({Circle(p, {0.36f, 0.7f}, 0.1f), Circle(p, {0.68f, 0.62f}, 0.1f),
                       Segment(p, {0.45f, 0.7f}, {0.45f, 0.26f}, kStroke), Segment(p, {0.77f, 0.62f}, {0.77f, 0.2f}, kStroke),
                       Segment(p, {0.45f, 0.26f}, {0.77f, 0.2f}, kStroke * 1.6f)});
       }},
      {"jump", [](V p) {
         return Union({Segment(p, {0.5f, 0.76f}, {0.5f, 0.26f}, kStroke), Path(p, {{0.3f, 0.44f}, {0.5f, 0.24f}, {0.7f, 0.44f}}, kStroke),
                       Segment(p, {0.28f, 0.84f}, {0.72f, 0.84f}, kStroke * 0.8f)});
       }},
      {"stand", [](V p) {
         return Union({Circle(p, {0.5f, 0.22f}, 0.08f), Segment(p, {0.5f, 0.34f}, {0.5f, 0.58f}, kStroke),
                       Path(p, {{0.32f, 0.46f}, {0.5f, 0.38f}, {0.68f, 0.46f}}, kStroke),
                       Path(p, {{0.36f, 0.82f}, {0.5f, 0.58f}, {0.64f, 0.82f}}, kStroke)});
       }},
      {"fall", [](V p) {
         return Union({Circle(p, {0.24f, 0.62f}, 0.08f), Segment(p, {0.34f, 0.64f}, {0.64f, 0.66f}, kStroke),
                       Path(p, {{0.64f, 0.66f}, {0.8f, 0.56f}}, kStroke), Path(p, {{0.64f, 0.66f}, {0.8f, 0.74f}}, kStroke),
                       Segment(p, {0.16f, 0.8f}, {0.84f, 0.8f}, kStroke * 0.8f)});
       }},
      {"rotate", [](V p) {
         return Union({Arc(p, {0.5f, 0.5f}, 0.25f, kStroke, 0.15f * kPi, 1.7f * kPi),
                       Path(p, {{0.6f, 0.16f}, {0.74f, 0.28f}, {0.58f, 0.34f}}, kStroke)});
       }},
      {"eye", [](V p) {
         // Dividing y by 0.55 flattens a circle of radius 0.3 into an ellipse 0.165 high from its
         // centre. Multiplying the distance by 0.55 restores the stroke width at the top and
         // bottom, while at the left and right ends the line grows to about 0.075 / 0.55 = 0.136.
         V q = (p - V(0.5f)) / V(1, 0.55f);
         float outline = std::abs(glm::length(q) - 0.3f) * 0.55f - kStroke / 2;
         return Union({outline, Circle(p, {0.5f, 0.5f}, 0.08f)});
       }},
      {"warning", [](V p) {
         return Union({Path(p, {{0.5f, 0.18f}, {0.84f, 0.8f}, {0.16f, 0.8f}, {0.5f, 0.18f}}, kStroke),
                       Segment(p, {0.5f, 0.4f}, {0.5f, 0.6f}, kStroke), Circle(p, {0.5f, 0.7f}, 0.04f)});
       }},
  };
  return icons;
}

// Linear search by exact name; an unknown name yields the first icon, "menu", and no error. The
// reference points into the static table, so callers may keep it.
const Shape& IconShape(const std::string& name) {
  for (const auto& [n, shape] : Icons())
    if (name == n) return shape;
  return Icons().front().second;
}

// ---- painting --------------------------------------------------------------

using Painter = std::function<Rgba(V pixel)>;  // pixel centre, y down

bool WritePng(const fs::path& file, int w, int h, const Painter& paint) {
  // The cast makes the whole product size_t, so large images do not overflow int.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Sampling at the centre, half a pixel in, is what the 0.5 ramps in Coverage and the panels
      // expect.
      Rgba c = paint({x + 0.5f, y + 0.5f});
      uint8_t* o = &px[(static_cast<size_t>(y) * w + x) * 4];
      const float v[4] = {c.r, c.g, c.b, c.a};
      // Clamping comes first so that the rounded value fits a byte: 1.2 becomes 255, and 0.5
      // becomes 128.
      for (int i = 0; i < 4; ++i) o[i] = static_cast<uint8_t>(std::lround(std::clamp(v[i], 0.0f, 1.0f) * 255));
    }
  platform::Bytes png = platform::EncodePng(px.data(), w, h, 6);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // A failed open leaves the stream in a failed state and the write does nothing, so this one test
  // also covers a missing directory.
  return static_cast<bool>(out);
}

// Coverage of a unit-square shape drawn `pixels` wide, at a pixel centre.
float Coverage(const Shape& shape, V pixel, V origin, float pixels) {
  // Converts the distance to pixels and fades over one pixel: on the edge 0.5, half a pixel inside
  // 1, half a pixel outside 0. `origin` is the drawing's top left corner in the image.
  return std::clamp(0.5f - shape((pixel - origin) / pixels) * pixels, 0.0f, 1.0f);
}

// A rounded rectangle filling w x h, its fill darkening a little downwards,
// with a border.
Painter RoundedPanel(int w, int h, float radius, Rgba fill, Rgba border, float border_width,
                     bool round_left = true, bool round_right = true) {
  return [=](V p) {
    V half(w / 2.0f, h / 2.0f);
    V c = half;
    // Square corners on a side: widen the box past that edge.
    float extend_left = round_left ? 0 : radius * 2, extend_right = round_right ? 0 : radius * 2;
    V bc(c.x + (extend_right - extend_left) / 2, c.y);
    V bh(half.x + (extend_left + extend_right) / 2, half.y);
    float d = Box(p, bc, bh, radius);
    // `outer` fades the whole panel at its rim, `inner` the body at the border's inside edge. With
    // a border of 1.5, d = -0.5 gives outer 1 and inner 0, pure border; d = -2 gives inner 1, pure
    // body.
    float outer = std::clamp(0.5f - d, 0.0f, 1.0f);
    float inner = std::clamp(0.5f - (d + border_width), 0.0f, 1.0f);
    // Falls from 1 at the top to 0.92 at the bottom, and touches neither the border nor the
    // opacity.
    float shade = 1 - 0.08f * (p.y / h);
    Rgba body{fill.r * shade, fill.g * shade, fill.b * shade, fill.a};
    // Alpha is blended as well, because border and fill may differ in opacity, as in
    // "menu_item_hover".
    Rgba mixed{border.r + (body.r - border.r) * inner, border.g + (body.g - border.g) * inner,
               border.b + (body.b - border.b) * inner, border.a + (body.a - border.a) * inner};
    return WithAlpha(mixed, outer);
  };
}

Painter Disc(int size, Rgba fill, Rgba border, float border_width) {
  return [=](V p) {
    // The + 1 makes the radius one pixel less than half the size, so the soft rim fits inside the
    // picture and is not cut off at its sides.
    float d = glm::length(p - V(size / 2.0f)) - size / 2.0f + 1;
    float outer = std::clamp(0.5f - d, 0.0f, 1.0f);
    float inner = std::clamp(0.5f - (d + border_width), 0.0f, 1.0f);
    Rgba c{border.r + (fill.r - border.r) * inner, border.g + (fill.g - border.g) * inner,
           border.b + (fill.b - border.b) * inner, border.a + (fill.a - border.a) * inner};
    return WithAlpha(c, outer);
  };
}

// An icon over a face: the icon `scale` of the face's size, centred.
Painter IconOn(Painter face, int size, const Shape& icon, float scale, Rgba ink) {
  // Captures copies of the face and the icon, so the painter outlives the arguments. At size 160
  // and scale 0.62 the icon is 99.2 pixels wide and starts at 30.4.
  return [=](V p) {
    float px = size * scale;
    float cover = Coverage(icon, p, V((size - px) / 2), px);
    return Over(WithAlpha(ink, cover), face(p));
  };
}

}  // namespace

bool MakeMenuSprites(const fs::path& dir) {
  std::error_code ec;
  // The error code only keeps this from throwing; if the directory cannot be made, the first
  // WritePng fails and reports it.
  fs::create_directories(dir, ec);
  const Rgba white{1, 1, 1, 1};
  const Rgba coral = Hex(0xe8734a), coral_light = Hex(0xf6b49a);
  const Rgba night = Hex(0x0d141c), panel = Hex(0x151e29), card = Hex(0x1f2a38), edge = Hex(0x34445a);
  const Rgba mist = Hex(0xc9d1db);
  struct Sprite {
    std::string name;
    int w, h;
    Painter paint;
  };
  std::vector<Sprite> sprites;
  for (const auto& [name, shape] : Icons()) {
    // A plain copy, since a lambda cannot capture a structured binding before C++20. The pixels
    // stay white even where coverage is 0; only alpha carries the shape.
    Shape s = shape;
    sprites.push_back({std::string("icon_") + name, 96, 96, [s, white](V p) {
                         return WithAlpha(white, Coverage(s, p, V(0), 96));
                       }});
  }
  const Painter round_face = Disc(160, Hex(0x1b2a41, 0.82f), Hex(0xffffff, 0.22f), 2.5f);
  const Painter accent_face = Disc(160, coral, coral_light, 2.5f);
  const Shape user = IconShape("user");
  // Sizes are given twice, to the sprite and to its painter, and must agree, or the shape is drawn
  // for another canvas. In "menu_top_bar" only the last two rows, centres 73.5 and 74.5, pass 73
  // and become opaque. The pills' radius of 27 is nearly half their height of 55, which makes the
  // ends round.
  sprites.insert(sprites.end(), {
      {"menu_round_button", 160, 160, round_face},
      {"menu_round_button_accent", 160, 160, accent_face},
      {"profile_normal", 160, 160, IconOn(round_face, 160, user, 0.62f, white)},
      {"profile_open", 160, 160, IconOn(accent_face, 160, user, 0.62f, white)},
      {"menu_top_bar", 4, 75, [night](V p) { return Rgba{night.r, night.g, night.b, p.y > 73 ? 1.0f : 0.9f}; }},
      {"sheet", 270, 442, RoundedPanel(270, 442, 12, panel, Hex(0x2a3647), 1)},
      {"side_panel", 190, 480, RoundedPanel(190, 480, 10, WithAlpha(panel, 0.98f), Hex(0x2a3647), 1, false, true)},
      {"figure_card", 234, 280, RoundedPanel(234, 280, 14, card, edge, 1.5f)},
      {"environment_card", 150, 150, RoundedPanel(150, 150, 12, card, edge, 1.5f)},
      {"pill_accent", 300, 55, RoundedPanel(300, 55, 27, coral, coral_light, 1.5f)},
      {"pill_dark", 300, 55, RoundedPanel(300, 55, 27, Hex(0x243246, 0.92f), Hex(0x4a5d77), 1.5f)},
      {"pill_danger", 300, 55, RoundedPanel(300, 55, 27, Hex(0xc0392b), Hex(0xe57368), 1.5f)},
      {"menu_item_normal", 4, 4, [](V) { return Rgba{0, 0, 0, 0}; }},
      {"menu_item_hover", 350, 60, RoundedPanel(350, 60, 14, WithAlpha(coral, 0.28f), WithAlpha(coral, 0.6f), 1.5f)},
      {"dim", 4, 4, [](V) { return Rgba{0.01f, 0.02f, 0.04f, 0.6f}; }},
      {"dialog", 450, 310, RoundedPanel(450, 310, 24, panel, Hex(0x3a4a60), 2)},
      {"notice_card", 492, 165, RoundedPanel(492, 165, 22, Hex(0x2b1d22, 0.97f), Hex(0xe8734a, 0.9f), 2)},
      {"banner_card", 492, 100, RoundedPanel(492, 100, 20, Hex(0x1b2a41, 0.94f), Hex(0x4a5d77), 1.5f)},
      {"divider", 4, 4, [](V) { return Rgba{1, 1, 1, 0.12f}; }},
      {"stick_base", 128, 128, Disc(128, Hex(0x0d141c, 0.45f), Hex(0xffffff, 0.5f), 2)},
      {"stick_handle", 64, 64, Disc(64, WithAlpha(coral, 0.95f), coral_light, 2)},
      {"user_avatar", 128, 128, IconOn(Disc(128, Hex(0x2f4a6b), Hex(0x5d7fa6), 2), 128, user, 0.6f, mist)},
      // A neutral picture while a preview loads or when it cannot be had:
      // a figure's outline on a soft ground.
      {"preview_placeholder", 234, 220, [user](V p) {
         // The ground lightens slightly downwards. The figure is 140 wide and starts at x = 117 -
         // 70 = 47, so it is centred across; its coverage serves directly as alpha.
         float t = p.y / 220;
         Rgba ground{0.2f + 0.05f * t, 0.25f + 0.05f * t, 0.31f + 0.05f * t, 1};
         float cover = Coverage(user, p, V(234 / 2.0f - 70, 30), 140);
         return Over(Rgba{0.42f, 0.48f, 0.56f, cover}, ground);
       }},
      {"environment_placeholder", 150, 150, [](V p) {
         // An icon 100 wide at offset 25 is centred in the 150 pixel square.
         const Shape& land = IconShape("landscape");
         Rgba ground{0.2f, 0.25f, 0.31f, 1};
         return Over(Rgba{0.42f, 0.48f, 0.56f, Coverage(land, p, V(25), 100)}, ground);
       }},
      // The app's mark: a figure on a plinth in a coral ring.
      {"logo", 128, 128, [coral, white](V p) {
         // The distances are in units of the picture's width, so they are multiplied by 128 below
         // to get the same one-pixel fade as Coverage.
         V q = p / 128.0f;
         float ring = Ring(q, {0.5f, 0.5f}, 0.44f, 0.06f);
         // Head, a torso cut flat at y = 0.64, and the plinth from 0.665 to 0.735, which leaves a
         // thin gap under the torso.
         float figure = Union({Circle(q, {0.5f, 0.32f}, 0.085f),
                               std::max(Box(q, {0.5f, 0.62f}, {0.17f, 0.19f}, 0.17f), q.y - 0.64f),
                               Box(q, {0.5f, 0.7f}, {0.24f, 0.035f}, 0.02f)});
         return Over(WithAlpha(white, std::clamp(0.5f - figure * 128, 0.0f, 1.0f)),
                     WithAlpha(coral, std::clamp(0.5f - ring * 128, 0.0f, 1.0f)));
       }},
  });
  // Stops at the first failure; files written before it stay on disk.
  for (const Sprite& s : sprites)
    if (!WritePng(dir / (s.name + ".png"), s.w, s.h, s.paint)) return false;
  return true;
}

}  // namespace content
