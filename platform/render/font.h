// Font: a TrueType font baked into a glyph atlas (stb_truetype), and the
// layout of text in a rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/math.h"

namespace platform {

struct GlyphQuad {
  Vec2 min, max;        // in text units from the line's start, y up
  Vec2 uv_min, uv_max;  // in the atlas (v down from its top)
};

class Font {
 public:
  // Null when the bytes are not a usable TrueType font.
  static std::unique_ptr<Font> Load(const Bytes& ttf, float bake_pixels = 48);

  int atlasSize() const { return atlas_size_; }
  const std::vector<uint8_t>& atlas() const { return atlas_; }  // one byte of coverage per texel
  float bakePixels() const { return bake_pixels_; }

  // Lines of `text` (UTF-8) broken to fit `width` at `size`, and the glyph
  // quads of each, laid out left to right from x = 0.
  struct Line {
    std::vector<GlyphQuad> glyphs;
    float width = 0;
  };
  std::vector<Line> Layout(const std::string& text, float size, float width) const;
  // One line of `text` at `size`: control characters (newlines too) as
  // blanks, and cut with an ellipsis ("…") when wider than `width` > 0.
  Line LayoutLine(const std::string& text, float size, float width) const;
  float LineHeight(float size) const { return line_height_ * size / bake_pixels_; }
  float Ascent(float size) const { return ascent_ * size / bake_pixels_; }

 private:
  struct Glyph {
    float x0, y0, x1, y1;  // quad offsets at the bake size, y down
    float u0, v0, u1, v1;
    float advance;
  };
  const Glyph* Find(uint32_t code) const;

  int atlas_size_ = 1024;
  float bake_pixels_ = 48;
  float line_height_ = 0, ascent_ = 0;
  std::vector<uint8_t> atlas_;
  std::unordered_map<uint32_t, Glyph> glyphs_;
};

// Decodes UTF-8, turning broken sequences into U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& text);

}  // namespace platform
