/*
 * Draws the two printed cards as cairo vector art, in millimetres with y running down the page.
 * SampleCards hands out a table that pairs each card's size with its draw function; the caller
 * scales the context and calls that function. A draw function paints in layers, background first
 * and border last, so the order of its calls decides what stays visible. The scattered shapes and
 * the checker take their randomness from fixed seeds, so changing a seed, a count or the order of
 * the draws changes the picture.
 */
#include "card_art.h"

#include <cmath>
#include <cstdint>

namespace ar_tool {

namespace {

// A small deterministic generator, so every build draws the same cards.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^24 give a value from 0 up to but not including 1.
    return (state_ >> 8) / double(1u << 24);
  }
  double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

 private:
  uint32_t state_;
};

struct Rgb {
  double r, g, b;
};

const Rgb kInk{0.12, 0.13, 0.18};
const Rgb kPalette[] = {{0.86, 0.27, 0.22}, {0.98, 0.72, 0.16}, {0.16, 0.5, 0.72},
                        {0.2, 0.62, 0.44},  {0.55, 0.3, 0.62},  {0.95, 0.5, 0.35}};

// Each shape starts a fresh path, so that no line runs to it from the last one.
void Colour(cairo_t* cr, Rgb c) {
  cairo_new_path(cr);
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// y is the baseline, not the top of the letters. Colour has to come before the move, because
// starting a new path also drops the current point.
void Text(cairo_t* cr, const char* text, double x, double y, double size, bool bold, Rgb c) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  Colour(cr, c);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text);
}

// A standing figure on a round plinth: the studio's own sign.
void Figure(cairo_t* cr, double x, double base, double height, Rgb body, Rgb accent) {
  // All parts are measured in tenths of height, upwards from base. The head's top is at 8.55
  // units, so a height of 70 draws a figure about 60 tall.
  double u = height / 10;
  Colour(cr, kInk);
  cairo_save(cr);
  cairo_translate(cr, x, base);
  // Squashes a circle into the plinth's ellipse. The path keeps its shape after the restore, so
  // the fill and later parts use the unsquashed scale.
  cairo_scale(cr, 1, 0.28);
  cairo_arc(cr, 0, 0, 3.2 * u, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
  Colour(cr, accent);
  cairo_rectangle(cr, x - 2.6 * u, base - 1.0 * u, 5.2 * u, 1.0 * u);
  cairo_fill(cr);
  Colour(cr, body);
  cairo_move_to(cr, x - 1.6 * u, base - 1.0 * u);  // legs and coat
  cairo_line_to(cr, x - 0.9 * u, base - 6.6 * u);
  cairo_line_to(cr, x + 0.9 * u, base - 6.6 * u);
  cairo_line_to(cr, x + 1.6 * u, base - 1.0 * u);
  cairo_close_path(cr);
  cairo_fill(cr);
  Colour(cr, accent);
  cairo_move_to(cr, x - 0.9 * u, base - 6.6 * u);  // arms
  cairo_line_to(cr, x - 2.2 * u, base - 3.6 * u);
  cairo_line_to(cr, x - 1.6 * u, base - 3.4 * u);
  cairo_line_to(cr, x - 0.5 * u, base - 5.6 * u);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_move_to(cr, x + 0.9 * u, base - 6.6 * u);
  cairo_line_to(cr, x + 2.4 * u, base - 8.4 * u);
  cairo_line_to(cr, x + 2.9 * u, base - 8.0 * u);
  cairo_line_to(cr, x + 0.6 * u, base - 5.4 * u);
  cairo_close_path(cr);
  cairo_fill(cr);
  Colour(cr, kInk);
  cairo_arc(cr, x, base - 7.6 * u, 0.95 * u, 0, 2 * M_PI);  // head
  cairo_fill(cr);
}

// Scattered shapes of every size: the corners and blobs a tracker finds at
// any distance, never in a repeating pattern.
void Confetti(cairo_t* cr, double x, double y, double w, double h, int count, double size,
              uint32_t seed) {
  Lcg rng(seed);
  for (int i = 0; i < count; ++i) {
    // Each shape takes four numbers in a fixed order: x, y, size, colour. The box bounds the
    // centres, so shapes near its edge reach past it.
    double cx = x + rng.Range(0, w), cy = y + rng.Range(0, h);
    double s = size * rng.Range(0.25, 1.0);
    Colour(cr, kPalette[static_cast<size_t>(rng.Next() * 6) % 6]);
    switch (i % 4) {
      case 0: cairo_arc(cr, cx, cy, s * 0.5, 0, 2 * M_PI); break;
      case 1: cairo_rectangle(cr, cx - s * 0.5, cy - s * 0.3, s, s * 0.6); break;
      case 2:
        cairo_move_to(cr, cx, cy - s * 0.6);
        cairo_line_to(cr, cx + s * 0.55, cy + s * 0.4);
        cairo_line_to(cr, cx - s * 0.55, cy + s * 0.4);
        cairo_close_path(cr);
        break;
      default:
        cairo_move_to(cr, cx - s * 0.5, cy);
        cairo_line_to(cr, cx, cy - s * 0.5);
        cairo_line_to(cr, cx + s * 0.5, cy);
        cairo_line_to(cr, cx, cy + s * 0.5);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
  }
}

void Checker(cairo_t* cr, double x, double y, int columns, int rows, double cell, uint32_t seed) {
  Lcg rng(seed);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      // A fault flips the cell. Odd cells are normally inked and even ones left blank; a draw of
      // 0.1 leaves cell (0, 1) blank, while 0.5 inks it.
      if (((r + c) % 2 == 0) != (rng.Next() < 0.2))
        continue;  // a checker with faults: no two cells alike
      Colour(cr, kInk);
      cairo_rectangle(cr, x + c * cell, y + r * cell, cell, cell);
      cairo_fill(cr);
    }
}

// 148 x 105 mm, landscape.
void DrawPostcard(cairo_t* cr) {
  const double w = 148, h = 105;
  Colour(cr, {0.97, 0.95, 0.9});
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  // A sunburst behind the figure.
  Lcg rays(3);
  // Rays start 20 degrees (0.35 rad) apart and are at most 0.2 rad wide, so they never overlap.
  for (int i = 0; i < 18; ++i) {
    double a0 = i * 2 * M_PI / 18, a1 = a0 + rays.Range(0.08, 0.2);
    Colour(cr,
           i % 3 == 0 ? kPalette[1] : (i % 3 == 1 ? Rgb{0.93, 0.85, 0.7} : Rgb{0.99, 0.88, 0.6}));
    cairo_move_to(cr, 38, 60);
    cairo_line_to(cr, 38 + 80 * std::cos(a0), 60 + 80 * std::sin(a0));
    cairo_line_to(cr, 38 + 80 * std::cos(a1), 60 + 80 * std::sin(a1));
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  // Covers the rays that run right of x = 76, as far as 118, and leaves a plain panel for the
  // text. It must follow the sunburst and precede the lettering.
  Colour(cr, {0.97, 0.95, 0.9});
  cairo_rectangle(cr, 76, 0, w - 76, h);
  cairo_fill(cr);
  Figure(cr, 38, 92, 70, kPalette[2], kPalette[0]);
  Confetti(cr, 80, 44, 62, 30, 26, 9, 11);
  Text(cr, "SCULPTORA", 80, 22, 10.2, true, kInk);
  Text(cr, "3D figure studio", 81, 31, 6.2, false, kInk);
  Text(cr, "Scan. Print. Keep.", 81, 39, 5.0, false, kPalette[0]);
  Checker(cr, 80, 80, 14, 3, 4.4, 17);
  Colour(cr, kPalette[3]);
  cairo_rectangle(cr, 80, 95, 62, 4);
  cairo_fill(cr);
  Colour(cr, kInk);
  cairo_set_line_width(cr, 2.4);
  // The stroke is centred on its path, so an inset of half the line width keeps the border inside
  // the card.
  cairo_rectangle(cr, 1.2, 1.2, w - 2.4, h - 2.4);
  cairo_stroke(cr);
}

// 190 x 277 mm, portrait: fits an A4 page with 10 mm margins.
void DrawSheet(cairo_t* cr) {
  const double w = 190, h = 277;
  Colour(cr, {0.98, 0.97, 0.94});
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  Text(cr, "SCULPTORA", 14, 30, 24, true, kInk);
  Text(cr, "Stand your figure here", 15, 44, 9, false, kPalette[0]);
  // A stage of coloured bands with the figure on top.
  for (int i = 0; i < 6; ++i) {
    Colour(cr, kPalette[static_cast<size_t>(i)]);
    // With y down, the angles from pi to 2 pi trace the upper half. Radii shrink from 78 to 23, so
    // the largest band goes first and the others leave its rim showing.
    cairo_arc(cr, 95, 175, 78 - i * 11, M_PI, 2 * M_PI);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  Figure(cr, 95, 172, 100, kPalette[4], kPalette[1]);
  Confetti(cr, 10, 180, 170, 50, 60, 14, 23);
  Checker(cr, 10, 236, 34, 6, 5.0, 29);
  Colour(cr, kInk);
  cairo_set_line_width(cr, 3);
  cairo_rectangle(cr, 1.5, 1.5, w - 3, h - 3);
  cairo_stroke(cr);
}

}  // namespace

const std::vector<CardArt>& SampleCards() {
  // The sizes must match the w and h constants in the draw functions, since callers scale and
  // place the drawing by them.
  static const std::vector<CardArt> cards = {
      {"StudioPostcard", "studio-postcard", 148, 105, DrawPostcard},
      {"StudioSheet", "studio-sheet", 190, 277, DrawSheet},
  };
  return cards;
}

}  // namespace ar_tool
