/*
 * Draws the game's interface pictures from formulas and saves them as PNG files. Each picture is a
 * function from a pixel position to a colour: it combines signed distances to simple shapes, turns
 * them into soft-edged coverage and layers colours with it. Paint calls that function for each
 * pixel and encodes the result, and MakeGameSprites runs through the table of names, sizes and
 * functions. Coordinates are in pixels with y pointing down.
 */
#include "game_sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/formats/image_codec.h"

namespace content {

namespace {

namespace fs = std::filesystem;

// Channels are 0..1 and colour is not multiplied by alpha.
struct Rgba {
  float r, g, b, a;
};

// 0x22314a becomes about 0.133, 0.192, 0.290.
Rgba Hex(uint32_t rgb, float alpha = 1) {
  return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, alpha};
}

// `t` is not clamped, so values outside 0..1 run past both colours; Paint clamps the final
// channels.
Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// Paints `top` over `under` with coverage `k` (straight alpha).
Rgba Over(Rgba under, Rgba top, float k) {
  float a = top.a * k;
  // Half-transparent paint over a half-transparent ground gives 0.5 + 0.5 * 0.5 = 0.75. The
  // colours are weighted by their share and divided by this, so a result of zero has to be caught
  // first.
  float out = a + under.a * (1 - a);
  if (out <= 0) return {0, 0, 0, 0};
  auto ch = [&](float t, float u) { return (t * a + u * under.a * (1 - a)) / out; };
  return {ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b), out};
}

// Coverage from a signed distance (negative inside), one-pixel soft edge.
float Cover(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// Negative inside. Taking the absolute value and subtracting a width, as Restart does, turns the
// disc into a ring.
float Circle(float x, float y, float cx, float cy, float r) {
  return std::hypot(x - cx, y - cy) - r;
}

// `hw` and `hh` are half sizes that include the rounding, so `r` must not exceed either. The box
// is measured with its sides pulled in by `r`, and the distance is then grown by `r` again, which
// rounds the corners.
float RoundBox(float x, float y, float cx, float cy, float hw, float hh, float r) {
  float qx = std::abs(x - cx) - (hw - r), qy = std::abs(y - cy) - (hh - r);
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

float Segment(float x, float y, float ax, float ay, float bx, float by, float r) {
  float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  // The nearest point is held between the two ends, which gives round caps. The ends must differ,
  // or this divides zero by zero.
  float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(px - dx * t, py - dy * t) - r;
}

struct Point {
  float x, y;
};

// Signed distance to a simple polygon (even-odd inside test).
float Polygon(float x, float y, const std::vector<Point>& v) {
  float d = 1e9f;
  bool inside = false;
  // `j` trails `i` and starts at the last point, so the closing edge is included. Neighbouring
  // points must not coincide, since the edge length is a divisor.
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
    float wx = x - v[i].x, wy = y - v[i].y;
    float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    d = std::min(d, std::hypot(wx - ex * t, wy - ey * t));
    // Counts edges crossed by a ray going right; an odd number means inside. The first test also
    // rules out level edges, so the division below it is never by zero.
    if ((v[i].y > y) != (v[j].y > y) &&
        x < (v[j].x - v[i].x) * (y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
      inside = !inside;
  }
  return inside ? -d : d;
}

std::vector<Point> Star(float cx, float cy, float outer, float inner) {
  std::vector<Point> p;
  for (int i = 0; i < 10; ++i) {
    // Starts straight up, since y points down, and steps 36°, alternating between the outer and
    // inner radius for five tips.
    float angle = -1.5707963f + i * 0.62831853f;
    float r = i % 2 ? inner : outer;
    p.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
  }
  return p;
}

using Painter = std::function<Rgba(float x, float y)>;

bool Paint(const fs::path& file, int w, int h, const Painter& paint) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Samples at the pixel's centre, so a shape's edge on a whole coordinate lies exactly
      // between two pixels.
      Rgba c = paint(x + 0.5f, y + 0.5f);
      uint8_t* o = &px[(static_cast<size_t>(y) * w + x) * 4];
      for (int k = 0; k < 4; ++k) {
        float v = k == 0 ? c.r : k == 1 ? c.g : k == 2 ? c.b : c.a;
        o[k] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
      }
    }
  platform::Bytes png = platform::EncodePng(px.data(), w, h, 6);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

constexpr Rgba kClear{0, 0, 0, 0};
const Rgba kInk = Hex(0x22314a);

// A rounded panel with a border and a light fall of shade to the bottom.
Painter Panel(int w, int h, float radius, Rgba fill, Rgba border, float border_width) {
  // Captures by value, because the returned function is called after the arguments are gone.
  return [=](float x, float y) {
    // The panel is set in by one pixel. The outermost pixel centre then has distance 0.5 and
    // coverage 0, so the soft edge is not cut off by the picture's border.
    float d = RoundBox(x, y, w / 2.0f, h / 2.0f, w / 2.0f - 1, h / 2.0f - 1, radius);
    Rgba body = Mix(fill, Rgba{fill.r * 0.95f, fill.g * 0.95f, fill.b * 0.96f, fill.a}, y / h);
    // Adding the width to the distance shrinks the shape by that much, so the border colour
    // remains in the ring outside it.
    Rgba c = border_width > 0 ? Mix(border, body, Cover(d + border_width)) : body;
    c.a *= Cover(d);
    return c;
  };
}

// A shade for the screen's edge: clear at both ends (a stretched picture is
// sampled across its edge, and unlike ends would show there as a line),
// darkest a fifth of the way in from `dark_end`. The band's image runs past
// the screen's edge by that fifth.
Painter EdgeShade(Rgba shade, bool dark_at_top, int h) {
  return [=](float, float y) {
    float v = dark_at_top ? y / h : 1 - y / h;
    // Rises over the first fifth and falls over the rest: v = 0.1 gives 0.5, 0.2 gives 1, 0.6
    // gives 0.5 and 1 gives 0.
    float a = v < 0.2f ? v / 0.2f : 1 - (v - 0.2f) / 0.8f;
    return Rgba{shade.r, shade.g, shade.b, shade.a * std::clamp(a, 0.0f, 1.0f)};
  };
}

// A white disc with a soft shadow under it, for round icon buttons.
Rgba RoundButton(float x, float y) {
  // The shadow's centre lies 8 pixels below the disc's. It is full up to radius 58 and gone at 72,
  // so it ends at y = 158, just inside the 160-pixel picture.
  float shade = 0.25f * std::clamp(1 - (std::hypot(x - 80, y - 86) - 58) / 14, 0.0f, 1.0f);
  Rgba face = Mix(Hex(0xffffff), Hex(0xe4e9f2), y / 160);
  return Over(Rgba{0, 0, 0, shade}, face, Cover(Circle(x, y, 80, 78, 64)));
}

Rgba Home(float x, float y) {
  float roof = Polygon(x, y, {{64, 22}, {112, 62}, {100, 62}, {64, 33}, {28, 62}, {16, 62}});
  float body = RoundBox(x, y, 64, 82, 30, 26, 4);
  float door = RoundBox(x, y, 64, 94, 9, 15, 3);
  // The smaller distance joins two shapes; multiplying by the door's missing coverage cuts it out
  // as a hole.
  return Rgba{kInk.r, kInk.g, kInk.b, Cover(std::min(roof, body)) * (1 - Cover(door))};
}

Rgba Trophy(float x, float y) {
  Rgba gold = Hex(0xe0a21b);
  float cup = Polygon(x, y, {{36, 22}, {92, 22}, {86, 58}, {72, 72}, {56, 72}, {42, 58}});
  float handles = std::min(Segment(x, y, 36, 32, 22, 44, 5), Segment(x, y, 92, 32, 106, 44, 5));
  handles = std::min(handles,
                     std::min(Segment(x, y, 22, 44, 42, 60, 5), Segment(x, y, 106, 44, 86, 60, 5)));
  float stem = RoundBox(x, y, 64, 84, 7, 14, 2);
  float base = RoundBox(x, y, 64, 102, 26, 7, 3);
  float d = std::min(std::min(cup, handles), std::min(stem, base));
  return Rgba{gold.r, gold.g, gold.b, Cover(d)};
}

Rgba Podium(float x, float y) {
  float a = RoundBox(x, y, 64, 70, 16, 40, 3);
  float b = RoundBox(x, y, 30, 84, 16, 26, 3);
  float c = RoundBox(x, y, 98, 92, 16, 18, 3);
  Rgba col = Hex(0x3b7dd8);
  return Rgba{col.r, col.g, col.b, Cover(std::min(a, std::min(b, c)))};
}

Rgba Restart(float x, float y) {
  float ring = std::abs(Circle(x, y, 64, 66, 34)) - 8;
  // An opening at the top right, closed by the arrow head.
  float angle = std::atan2(y - 66, x - 64);
  // Between about -83° and -20°, the top right with y down, the distance is raised to at least 4,
  // which gives no coverage. The arrow head is joined afterwards and so is not cut.
  if (angle > -1.45f && angle < -0.35f) ring = std::max(ring, 4.0f);
  float head = Polygon(x, y, {{86, 16}, {104, 46}, {72, 48}});
  return Rgba{1, 1, 1, Cover(std::min(ring, head))};
}

Rgba Diamond(float x, float y) {
  std::vector<Point> outline = {{34, 30}, {94, 30}, {118, 54}, {64, 112}, {10, 54}};
  float d = Polygon(x, y, outline);
  // Two gradients meet at y = 54, the widest line of the outline.
  Rgba c = y < 54 ? Mix(Hex(0xb8f4ff), Hex(0x5ad8f2), (y - 30) / 24)
                  : Mix(Hex(0x39b9e0), Hex(0x1676b8), (y - 54) / 58);
  // Facet lines.
  float lines = std::min(
      Segment(x, y, 10, 54, 118, 54, 1.2f),
      std::min(Segment(x, y, 44, 54, 64, 112, 1.2f), Segment(x, y, 84, 54, 64, 112, 1.2f)));
  lines = std::min(
      lines, std::min(Segment(x, y, 44, 54, 54, 30, 1.2f), Segment(x, y, 84, 54, 74, 30, 1.2f)));
  c = Over(c, Rgba{1, 1, 1, 0.55f}, Cover(lines));
  // Alpha is set last, replacing what the facet lines left, so the lines cannot show outside the
  // outline.
  c.a = Cover(d);
  return c;
}

Rgba Medal(float x, float y, bool unlocked) {
  Rgba rim = unlocked ? Hex(0xc98a12) : Hex(0x9aa3b2);
  Rgba face = unlocked ? Mix(Hex(0xffd75e), Hex(0xf0a824), y / 128)
                       : Mix(Hex(0xd7dce4), Hex(0xb8c0cc), y / 128);
  Rgba c = Over(kClear, rim, Cover(Circle(x, y, 64, 64, 60)));
  c = Over(c, face, Cover(Circle(x, y, 64, 64, 52)));
  // The star's centre is 3 pixels low because its tips reach 36 up but only about 29 down; it then
  // spans y 31 to 96, close to the middle at 64.
  if (unlocked) return Over(c, Hex(0xffffff), Cover(Polygon(x, y, Star(64, 67, 36, 15))));
  float shackle = std::abs(Circle(x, y, 64, 52, 16)) - 5;
  if (y > 52) shackle = 10;
  float body = RoundBox(x, y, 64, 76, 24, 19, 5);
  return Over(c, Hex(0xffffff), Cover(std::min(shackle, body)));
}

// A finger dot with rings and an arrow to each side: hold and slide.
Rgba HoldAndSlide(float x, float y) {
  Rgba c = Over(kClear, Rgba{1, 1, 1, 0.35f}, Cover(std::abs(Circle(x, y, 240, 100, 62)) - 4));
  c = Over(c, Rgba{1, 1, 1, 0.95f}, Cover(Circle(x, y, 240, 100, 34)));
  float left = std::min(Segment(x, y, 60, 100, 150, 100, 7),
                        Polygon(x, y, {{30, 100}, {72, 72}, {72, 128}}));
  float right = std::min(Segment(x, y, 330, 100, 420, 100, 7),
                         Polygon(x, y, {{450, 100}, {408, 72}, {408, 128}}));
  return Over(c, Rgba{1, 1, 1, 0.95f}, Cover(std::min(left, right)));
}

Rgba PlayButton(float x, float y) {
  float body = RoundBox(x, y, 200, 70, 196, 66, 64);
  Rgba fill = Mix(Hex(0x43d17f), Hex(0x23a45c), y / 140);
  Rgba c = Over(kClear, Hex(0xffffff), Cover(body));
  // Five pixels further in than the white shape, which leaves a white rim.
  c = Over(c, fill, Cover(body + 5));
  return c;
}

// The game-over card: white with a coloured head.
Rgba Card(float x, float y) {
  // These must match the card's size in the sprite table. The other icons likewise have fixed
  // coordinates, so changing a size in the table crops them or leaves space instead of scaling
  // them.
  constexpr int w = 480, h = 600;
  float body = RoundBox(x, y, w / 2.0f, h / 2.0f, w / 2.0f - 2, h / 2.0f - 2, 40);
  Rgba fill = y < 120 ? Mix(Hex(0xff8a5c), Hex(0xf2664a), y / 120)
                      : Mix(Hex(0xffffff), Hex(0xf1f4f9), (y - 120) / 480);
  Rgba c = fill;
  c.a = Cover(body) * 0.98f;
  return c;
}

}  // namespace

bool MakeGameSprites(const fs::path& dir) {
  // A failed directory creation is not reported here; it shows when the first picture cannot be
  // opened.
  std::error_code ec;
  fs::create_directories(dir, ec);
  struct Sprite {
    const char* name;
    int w, h;
    Painter paint;
  };
  const Sprite sprites[] = {
      {"gs_backdrop", 8, 8,
       [](float, float) {
         return Rgba{0.03f, 0.04f, 0.07f, 0.66f};
       }},
      {"gs_panel", 490, 810, Panel(490, 810, 30, Hex(0xf6f8fc), Hex(0xd3dae6), 2)},
      {"gs_row", 480, 78, Panel(480, 78, 14, Hex(0xe8edf5), Hex(0xe8edf5), 0)},
      {"gs_row_unlocked", 480, 78, Panel(480, 78, 14, Hex(0xfff2cc), Hex(0xe7b947), 2)},
      {"achievement_unlocked", 128, 128, [](float x, float y) { return Medal(x, y, true); }},
      {"achievement_locked", 128, 128, [](float x, float y) { return Medal(x, y, false); }},
      {"diamond_icon", 128, 128, Diamond},
      {"game_top_band", 8, 64, EdgeShade(Rgba{0.04f, 0.06f, 0.12f, 0.62f}, true, 64)},
      {"game_bottom_band", 8, 64, EdgeShade(Rgba{0.04f, 0.06f, 0.12f, 0.62f}, false, 64)},
      {"round_button", 160, 160, RoundButton},
      {"icon_home", 128, 128, Home},
      {"icon_trophy", 128, 128, Trophy},
      {"icon_podium", 128, 128, Podium},
      {"icon_restart", 128, 128, Restart},
      {"play_button", 400, 140, PlayButton},
      {"hint_hold_slide", 480, 200, HoldAndSlide},
      {"game_card", 480, 600, Card},
  };
  // Stops at the first picture that fails; those written before it stay on disk.
  for (const Sprite& s : sprites)
    if (!Paint(dir / (std::string(s.name) + ".png"), s.w, s.h, s.paint)) return false;
  return true;
}

}  // namespace content
