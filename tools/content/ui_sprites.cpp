/*
 * Draws UI pictures by evaluating a function at every pixel and saving the result as PNG. A
 * Painter maps a pixel centre to a colour; Background, Panel, Shutter and the like return painters
 * with their settings captured, while the Ar functions are painters themselves. MakeUiSprites
 * pairs names with sizes and painters in two tables, and Paint runs each entry. Shapes come from
 * signed distances turned into coverage with clamp(0.5 - d), which gives soft edges without
 * supersampling. Many painters have their size built in, so it must agree with the size in the
 * table.
 */
#include "ui_sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "menu_sprites.h"
#include "platform/formats/image_codec.h"

namespace content {

namespace {

namespace fs = std::filesystem;

// Components nominally run 0..1 with colour not multiplied by alpha. Painters may overshoot; Paint
// clamps.
struct Rgba {
  float r, g, b, a;
};

// Blends alpha along with colour, and t is not clamped. Painters use it with a coverage as t to
// lay one shape over another.
Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Takes 0xRRGGBB; alpha comes separately. 0xe8734a gives about 0.91, 0.45, 0.29.
Rgba Hex(uint32_t rgb, float alpha = 1) {
  return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, alpha};
}

// Coverage of a rounded rectangle filling w x h with corner radius r, at a
// pixel centre (x, y): 1 inside, 0 outside, a one-pixel soft edge between.
float RoundedRectCoverage(float x, float y, float w, float h, float r) {
  // qx and qy measure how far the point lies beyond the centre of the nearest corner's arc. Only
  // where both are positive does the arc decide; elsewhere the straight edges do. For 300 x 80
  // with r = 24, the pixel at (0.5, 0.5) has qx = qy = 23.5, so d = 33.2 - 24 = 9.2 and coverage
  // is 0. At (0.5, 40) d is -0.5 and coverage is 1. r must not exceed half the shorter side;
  // exactly half gives a pill.
  float qx = std::max(std::abs(x - w / 2) - (w / 2 - r), 0.0f);
  float qy = std::max(std::abs(y - h / 2) - (h / 2 - r), 0.0f);
  float outside = std::max(std::abs(x - w / 2) - w / 2, std::abs(y - h / 2) - h / 2);
  float d = (qx > 0 && qy > 0) ? std::hypot(qx, qy) - r : outside;
  return std::clamp(0.5f - d, 0.0f, 1.0f);
}

// v runs from the top (0) to the bottom (1) of the picture.
using Painter = std::function<Rgba(float x, float y, float u, float v)>;

bool Paint(const fs::path& file, int w, int h, const Painter& paint) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Sampling at pixel centres keeps symmetric shapes symmetric: in a picture 8 wide, x runs
      // from 0.5 to 7.5 and u from 0.0625 to 0.9375.
      Rgba c = paint(x + 0.5f, y + 0.5f, (x + 0.5f) / w, (y + 0.5f) / h);
      uint8_t* o = &px[(static_cast<size_t>(y) * w + x) * 4];
      o[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
      o[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
      o[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
      o[3] = static_cast<uint8_t>(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
    }
  platform::Bytes png = platform::EncodePng(px.data(), w, h, 6);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

// A vertical gradient with a soft light from the top, for full-screen backgrounds.
Painter Background(Rgba top, Rgba bottom) {
  // Captured by value, here and in the other factories, because the painter is called after the
  // factory's arguments are gone.
  return [=](float, float, float u, float v) {
    Rgba c = Mix(top, bottom, v);
    // Brightest at the top centre, adding up to 0.12, and gone about 71% of the way down (1 /
    // 1.4). Working in u and v, the light stretches with the picture.
    float glow = std::max(0.0f, 1 - std::hypot(u - 0.5f, v * 1.4f)) * 0.12f;
    return Rgba{c.r + glow, c.g + glow, c.b + glow, 1};
  };
}

// The whole shape sets the alpha, while a second, smaller shape decides between border and body.
// The body darkens to 85% of the fill at the bottom. With a border width of 0 the two shapes
// coincide, yet the border colour still tints the soft edge pixels, so such callers pass a border
// close to the fill.
Painter Panel(int w, int h, float radius, Rgba fill, Rgba border, float border_width) {
  return [=](float x, float y, float, float v) {
    float outer = RoundedRectCoverage(x, y, static_cast<float>(w), static_cast<float>(h), radius);
    // Shifted into the inner shape's own coordinates. Its radius shrinks by the border width,
    // which keeps the border even round the corners: a 300 x 80 panel with radius 24 and border 3
    // has a 294 x 74 body with radius 21.
    float inner = RoundedRectCoverage(x - border_width, y - border_width, w - 2 * border_width,
                                      h - 2 * border_width, std::max(0.0f, radius - border_width));
    Rgba body = Mix(fill, Rgba{fill.r * 0.85f, fill.g * 0.85f, fill.b * 0.85f, fill.a}, v);
    Rgba c = Mix(border, body, inner);
    c.a *= outer;
    return c;
  };
}

// Capture controls: the round shutter, idle (a white disc in a ring) or
// recording (a red rounded square in the ring).
Painter Shutter(int size, bool recording) {
  return [=](float x, float y, float, float) {
    const float c = size / 2.0f, d = std::hypot(x - c, y - c);
    // The 2 pixel margin keeps the soft rim inside the picture. At size 240 the ring runs from
    // radius 103.6 to 118, and the idle disc ends at 91.6, leaving a 12 pixel gap.
    const float outer = c - 2, ring = size * 0.06f, gap = size * 0.05f;
    // A ring is the product of two coverages: inside the outer circle and outside the inner one.
    // The other ring painters use the same product.
    float ring_cover = std::clamp(0.5f - (d - outer), 0.0f, 1.0f) * std::clamp(0.5f + (d - (outer - ring)), 0.0f, 1.0f);
    float inner_cover;
    Rgba inner;
    if (recording) {
      const float side = size * 0.42f;
      // Subtracting the square's top left corner moves the pixel into the square's own
      // coordinates, where RoundedRectCoverage expects a rectangle starting at 0.
      inner_cover = RoundedRectCoverage(x - (c - side / 2), y - (c - side / 2), side, side, side * 0.18f);
      inner = Hex(0xe53935);
    } else {
      inner_cover = std::clamp(0.5f - (d - (outer - ring - gap)), 0.0f, 1.0f);
      inner = Rgba{1, 1, 1, 1};
    }
    // Faint shade under the whole control shows through the gap, so the ring still stands out over
    // a bright picture.
    Rgba shade{0, 0, 0, 0.22f * std::clamp(0.5f - (d - outer), 0.0f, 1.0f)};
    Rgba out = Mix(shade, Rgba{1, 1, 1, 1}, ring_cover);
    out.a = std::max(out.a, ring_cover);
    out = Mix(out, inner, inner_cover);
    out.a = std::max(out.a, inner_cover);
    return out;
  };
}

// A circle of shade with a white play triangle, over video thumbnails.
Painter PlayMark(int size) {
  return [=](float x, float y, float, float) {
    const float c = size / 2.0f, d = std::hypot(x - c, y - c);
    float disc = std::clamp(0.5f - (d - (c - 2)), 0.0f, 1.0f);
    // Triangle pointing right, centred a little right of the middle.
    const float l = size * 0.38f, r = size * 0.70f, h = size * 0.19f;
    // Runs from 0 at the left edge to 1 at the tip, and the half-height shrinks with it. At size
    // 128 the triangle spans x = 48.6 to 89.6, with a half-height of 38.9 at the left.
    float t = (x - l) / (r - l);
    bool inside = x >= l && x <= r && std::abs(y - c) <= h * (1 - t) * 1.6f;
    Rgba out{0, 0, 0, 0.5f * disc};
    if (inside) out = Rgba{1, 1, 1, disc};
    return out;
  };
}

// A back chevron, white on nothing.
Painter Chevron(int size) {
  return [=](float x, float y, float, float) {
    const float c = size / 2.0f, arm = size * 0.28f, w = size * 0.07f;
    // Distance to the two strokes of "<" meeting at (c - arm/2, c).
    auto stroke = [&](float x0, float y0, float x1, float y1) {
      // Projects the pixel onto the stroke and clamps to its ends, which rounds the caps. The two
      // points must differ, or the division is by zero.
      float dx = x1 - x0, dy = y1 - y0, t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
      return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
    };
    // The nearer stroke wins, so the two join without a seam or a doubled edge. w is half the
    // stroke's thickness: 6.72 at size 96, for lines about 13 pixels wide.
    float d = std::min(stroke(c - arm / 2, c, c + arm / 2, c - arm), stroke(c - arm / 2, c, c + arm / 2, c + arm));
    return Rgba{1, 1, 1, std::clamp(0.5f - (d - w), 0.0f, 1.0f)};
  };
}

Painter Solid(Rgba colour) {
  return [=](float, float, float, float) { return colour; };
}

// A disc of radius r at the picture's centre, with a one-pixel soft edge.
float Disc(float x, float y, float cx, float cy, float r) {
  // The caller gives the centre in pixels as (cx, cy). Coverage is 0.5 exactly at distance r.
  return std::clamp(0.5f - (std::hypot(x - cx, y - cy) - r), 0.0f, 1.0f);
}

// The AR overlay's round back button: a white chevron on a dark glass disc.
Rgba ArBack(float x, float y, float, float) {
  // Coordinates here are fixed for a 128 x 128 picture; another size would need new ones.
  float disc = Disc(x, y, 64, 64, 62);
  // Distance to the chevron's two strokes, from (74, 36) to (48, 64) to (74, 92).
  auto segment = [](float px, float py, float ax, float ay, float bx, float by) {
    float vx = bx - ax, vy = by - ay,
          t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(px - ax - t * vx, py - ay - t * vy);
  };
  float d = std::min(segment(x, y, 74, 36, 48, 64), segment(x, y, 48, 64, 74, 92));
  // Half-thickness 6 with a one-pixel soft edge: full up to 5.5 from the centre line, nothing from
  // 6.5.
  float stroke = std::clamp(6.5f - d, 0.0f, 1.0f);
  Rgba glass{0.06f, 0.08f, 0.11f, 0.55f * disc};
  // White carries the disc's coverage as its alpha, so the chevron cannot show outside the disc.
  return Mix(glass, Rgba{1, 1, 1, disc}, stroke);
}

// The record button: a white ring around a red dot.
Rgba ArRecord(float x, float y, float, float) {
  // Fixed for a 200 x 200 picture. The ring spans radii 84 to 97 and the dot ends at 74, so the 10
  // pixels between stay transparent.
  float d = std::hypot(x - 100, y - 100);
  float ring = std::clamp(0.5f - (d - 97), 0.0f, 1.0f) * std::clamp(0.5f + (d - 84), 0.0f, 1.0f);
  float dot = Disc(x, y, 100, 100, 74);
  Rgba c{0.91f, 0.2f, 0.22f, dot};
  return Mix(c, Rgba{1, 1, 1, 1}, ring);
}

// A soft shadow: dark in the middle, gone at the rim.
Rgba ArShadow(float x, float y, float, float) {
  float r = std::hypot(x - 64, y - 64) / 64;
  // Squaring the falloff below eases the shadow out at the rim: halfway, at 32 pixels, a is 0.5
  // and alpha 0.55 * 0.25 = 0.14.
  float a = std::clamp(1 - r, 0.0f, 1.0f);
  return Rgba{0, 0, 0, 0.55f * a * a};
}

// The floor reticle: a white ring with a dot at its centre.
Rgba ArReticle(float x, float y, float, float) {
  float d = std::hypot(x - 64, y - 64);
  float ring = std::clamp(0.5f - (d - 60), 0.0f, 1.0f) * std::clamp(0.5f + (d - 52), 0.0f, 1.0f);
  float dot = Disc(x, y, 64, 64, 6);
  // Ring (52 to 60) and dot (radius 6) do not touch, so the larger coverage is simply whichever
  // shape the pixel is in.
  return Rgba{1, 1, 1, std::max(ring, dot) * 0.9f};
}

}  // namespace

// Stops at the first picture that fails and returns false; pictures already written stay on disk.
// An error from creating the folder is not checked here, but shows when a file in it cannot be
// opened.
bool MakeUiSprites(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  const Rgba navy = Hex(0x1b2a41), teal = Hex(0x0f5e6b), ink = Hex(0x101820);
  // Coral also fills the selected chip and the slider and colours the web spinner, so changing it
  // affects more than the button.
  const Rgba coral = Hex(0xe8734a), paper = Hex(0x2b2f3a);
  // The name becomes the file name, with ".png" added when it is written, so renaming an entry
  // renames the file.
  struct Sprite {
    const char* name;
    int w, h;
    Painter paint;
  };
  const Sprite sprites[] = {
      {"start_background", 270, 480, Background(teal, navy)},
      {"menu_background", 270, 480, Background(navy, ink)},
      {"placeholder_background", 270, 480, Background(Hex(0x3a2f4f), ink)},
      {"startup_screen", 270, 480, Background(Hex(0x14324a), ink)},
      {"button", 300, 80, Panel(300, 80, 24, coral, Hex(0xf6b49a), 3)},
      {"error_popup", 450, 280, Panel(450, 280, 28, paper, Hex(0x5a6275), 4)},
      {"loading_overlay", 8, 8, [](float, float, float, float) { return Rgba{0, 0, 0, 0.65f}; }},
      {"download_overlay", 8, 8, [](float, float, float, float) { return Rgba{0.02f, 0.05f, 0.08f, 0.75f}; }},
      {"top_bar", 8, 8, [navy](float, float, float, float) { return Rgba{navy.r, navy.g, navy.b, 0.94f}; }},
      {"text_field", 430, 65, Panel(430, 65, 14, Hex(0xf7f8fa), Hex(0x9aa3b5), 2)},
      {"card", 300, 160, Panel(300, 160, 22, Rgba{paper.r, paper.g, paper.b, 0.94f}, Hex(0x5a6275), 3)},
      {"ar_back", 128, 128, ArBack},
      {"ar_record", 200, 200, ArRecord},
      {"ar_hint", 400, 100, Panel(400, 100, 50, Hex(0x0b1018, 0.62f), Hex(0x0b1018, 0.62f), 0)},
      {"ar_pill", 300, 110, Panel(300, 110, 55, Hex(0xffffff, 0.88f), Hex(0xffffff, 0.95f), 2)},
      {"ar_mode", 400, 90, Panel(400, 90, 45, Hex(0x0b1018, 0.55f), Hex(0xffffff, 0.35f), 2)},
      {"ar_mode_on", 200, 76, Panel(200, 76, 38, Hex(0xffffff, 0.95f), Hex(0xffffff, 0.95f), 0)},
      {"ar_shadow", 128, 128, ArShadow},
      {"ar_reticle", 128, 128, ArReticle},
      {"progress_ring", 128, 128,
       [](float x, float y, float, float) {
         float d = std::hypot(x - 64, y - 64);
         // A band between radii 48 and 60, closed all the way round.
         float a = std::clamp(0.5f - (d - 60), 0.0f, 1.0f) * std::clamp(0.5f + (d - 48), 0.0f, 1.0f);
         return Rgba{1, 1, 1, a};
       }},
      // The capture controls, the share panel and the gallery.
      {"shutter", 240, 240, Shutter(240, false)},
      {"shutter_recording", 240, 240, Shutter(240, true)},
      {"mode_highlight", 168, 72, Panel(168, 72, 36, Rgba{1, 1, 1, 0.3f}, Rgba{1, 1, 1, 0.65f}, 3)},
      {"share_backdrop", 8, 8, Solid(Rgba{0.03f, 0.04f, 0.06f, 0.97f})},
      {"notice", 600, 110, Panel(600, 110, 55, Rgba{0.55f, 0.1f, 0.08f, 0.92f}, Hex(0xf6b49a, 0.9f), 3)},
      {"top_bar", 8, 8, Solid(Rgba{0.06f, 0.09f, 0.13f, 0.97f})},
      {"tile", 8, 8, Solid(Hex(0x242a36))},
      {"play_mark", 128, 128, PlayMark(128)},
      {"back_arrow", 96, 96, Chevron(96)},
      {"duration_badge", 120, 48, Panel(120, 48, 24, Rgba{0, 0, 0, 0.6f}, Rgba{0, 0, 0, 0.6f}, 1)},
      {"viewer_backdrop", 8, 8, Solid(Rgba{0, 0, 0, 1})},
      // The web pages' loading screen: white, with a ring that fades along
      // three quarters of its round so that its turning shows.
      {"web_loading", 8, 8, [](float, float, float, float) { return Rgba{1, 1, 1, 1}; }},
      {"web_spinner", 128, 128, [coral](float x, float y, float, float) {
         float d = std::hypot(x - 64, y - 64);
         float ring = std::clamp(0.5f - (d - 58), 0.0f, 1.0f) * std::clamp(0.5f + (d - 44), 0.0f, 1.0f);
         // With y pointing down, turn grows clockwise on screen: 0 at the left, 0.25 at the top,
         // 0.5 at the right, 0.75 at the bottom.
         float turn = (std::atan2(y - 64, x - 64) + 3.14159265f) / (2 * 3.14159265f);  // 0..1
         // The quarter from left to top stays clear; from there opacity climbs, through 0.33 at
         // the right and 0.67 at the bottom, to full just before the left, where it drops back to
         // nothing.
         float tail = std::clamp((turn - 0.25f) / 0.75f, 0.0f, 1.0f);
         return Rgba{coral.r, coral.g, coral.b, ring * tail};
       }},
      {"web_bar", 8, 8, [](float, float, float, float) { return Rgba{0.17f, 0.17f, 0.21f, 1}; }},
  };
  // The avatar editor's and the walking controls' pieces.
  const Rgba white = Hex(0xffffff), slate = Hex(0x3a4254), mist = Hex(0xc9d1df);
  // Unlike Panel's, this soft edge lies wholly inside the radius, so the disc can fill its picture
  // with no margin. For size 96 and rim 6, it is opaque up to 47 from the centre and gone at 48,
  // while the fill gives way to the rim between 41 and 42.
  auto disc = [](float size, Rgba fill, Rgba rim, float rim_width) {
    return [=](float x, float y, float, float) {
      float d = std::hypot(x - size / 2, y - size / 2);
      float outer = std::clamp(size / 2 - d, 0.0f, 1.0f);
      float inner = std::clamp(size / 2 - rim_width - d, 0.0f, 1.0f);
      Rgba c = Mix(rim, fill, inner);
      c.a *= outer;
      return c;
    };
  };
  // The band lies against the picture's edge: size 120 and width 9 cover radii 51 to 60, fading
  // over one pixel on either side.
  auto ring = [](float size, float width, Rgba colour) {
    return [=](float x, float y, float, float) {
      float d = std::hypot(x - size / 2, y - size / 2);
      float a =
          std::clamp(size / 2 - d, 0.0f, 1.0f) * std::clamp(d - (size / 2 - width), 0.0f, 1.0f);
      return Rgba{colour.r, colour.g, colour.b, colour.a * a};
    };
  };
  const Sprite editor_sprites[] = {
      {"editor_background", 270, 480, Background(Hex(0x23324a), Hex(0x0d131c))},
      {"editor_panel", 8, 8,
       [](float, float, float, float) {
         return Rgba{0.09f, 0.12f, 0.17f, 0.97f};
       }},
      {"bottom_bar", 8, 8,
       [](float, float, float, float) {
         return Rgba{0.05f, 0.07f, 0.1f, 0.98f};
       }},
      {"button_quiet", 300, 80, Panel(300, 80, 24, slate, Hex(0x6a7489), 3)},
      {"sheet", 300, 160, Panel(300, 160, 22, Hex(0x232836), Hex(0x5a6275), 3)},
      {"row", 400, 100, Panel(400, 100, 18, Hex(0x2e3546), Hex(0x4a5468), 2)},
      {"chip", 240, 80, Panel(240, 80, 40, Hex(0x2b3344), Hex(0x59637a), 3)},
      {"chip_selected", 240, 80, Panel(240, 80, 40, coral, Hex(0xf6b49a), 3)},
      {"slider_track", 400, 24, Panel(400, 24, 12, Hex(0x2b3344), Hex(0x434d63), 2)},
      {"slider_fill", 400, 24, Panel(400, 24, 12, coral, coral, 0)},
      {"slider_handle", 96, 96, disc(96, white, mist, 6)},
      {"swatch", 96, 96, Panel(96, 96, 22, white, Rgba{1, 1, 1, 0.55f}, 3)},
      {"swatch_selected", 120, 120, ring(120, 9, white)},
      {"stick_base", 200, 200, disc(200, Rgba{0.08f, 0.1f, 0.14f, 0.45f}, Rgba{1, 1, 1, 0.55f}, 6)},
      {"stick_handle", 120, 120,
       disc(120, Rgba{1, 1, 1, 0.85f}, Rgba{0.75f, 0.8f, 0.88f, 0.95f}, 8)},
  };
  // Each table is painted in order, so a name that occurs again overwrites the earlier file.
  for (const Sprite& s : editor_sprites)
    if (!Paint(dir / (std::string(s.name) + ".png"), s.w, s.h, s.paint)) return false;
  for (const Sprite& s : sprites)
    if (!Paint(dir / (std::string(s.name) + ".png"), s.w, s.h, s.paint)) return false;
  // The menu's pictures go into the same folder, and their result becomes the overall one.
  return MakeMenuSprites(dir);
}

}  // namespace content
