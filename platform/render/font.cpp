/*
 * Bakes a fixed set of character ranges from TrueType bytes into one square coverage atlas, then
 * turns UTF-8 text into quads that point into it. Load fills the atlas, the glyph table and the
 * vertical metrics once; the layout functions decode the text, look up each code with Find and
 * scale the baked metrics by size / bake_pixels_. Layout breaks text into lines, while LayoutLine
 * keeps a single line and shortens it. Baked offsets run y down and quads y up, so both layouts
 * negate and swap the vertical pair.
 */
#include "platform/render/font.h"

#include <stb_truetype.h>

#include <algorithm>

namespace platform {

std::vector<uint32_t> DecodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    // The lead byte's top bits tell how many continuation bytes follow; a stray continuation byte,
    // or 0xF8 and above, gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits. E2 82 AC: 0xE2 & 0x0F = 2, then 2 << 6 | 0x02 = 0x82,
    // then 0x82 << 6 | 0x2C = 0x20AC.
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + static_cast<size_t>(k) >= n || (s[i + static_cast<size_t>(k)] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      code = (code << 6) | (s[i + static_cast<size_t>(k)] & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Skips the lead byte alone, so a character that starts inside the broken sequence is still
      // decoded.
      ++i;
      continue;
    }
    out.push_back(code);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::unique_ptr<Font> Font::Load(const Bytes& ttf, float bake_pixels) {
  stbtt_fontinfo info;
  if (ttf.size() < 12 || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)))
    return nullptr;
  auto font = std::unique_ptr<Font>(new Font());
  font->bake_pixels_ = bake_pixels;
  font->atlas_.assign(static_cast<size_t>(font->atlas_size_) * font->atlas_size_, 0);
  // Latin text, typographic punctuation, arrows and the euro sign.
  struct Range {
    int first, count;
  };
  const Range ranges[] = {{32, 95}, {160, 96}, {0x2013, 2}, {0x2018, 2}, {0x201C, 2},
                          {0x2026, 1}, {0x20AC, 1}, {0x2190, 4}, {0xFFFD, 1}};
  stbtt_pack_context pack;
  // Two texels of padding keep linear filtering from picking up a neighbouring glyph.
  if (!stbtt_PackBegin(&pack, font->atlas_.data(), font->atlas_size_, font->atlas_size_, 0, 2, nullptr))
    return nullptr;
  stbtt_PackSetOversampling(&pack, 2, 2);
  for (const Range& r : ranges) {
    std::vector<stbtt_packedchar> chars(static_cast<size_t>(r.count));
    stbtt_PackFontRange(&pack, ttf.data(), 0, bake_pixels, r.first, r.count, chars.data());
    for (int k = 0; k < r.count; ++k) {
      const stbtt_packedchar& p = chars[static_cast<size_t>(k)];
      float s = static_cast<float>(font->atlas_size_);
      font->glyphs_[static_cast<uint32_t>(r.first + k)] = {p.xoff, p.yoff, p.xoff2, p.yoff2,
                                                           p.x0 / s, p.y0 / s, p.x1 / s, p.y1 / s,
                                                           p.xadvance};
    }
  }
  stbtt_PackEnd(&pack);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  float scale = stbtt_ScaleForPixelHeight(&info, bake_pixels);
  font->ascent_ = ascent * scale;
  // TrueType descent is normally negative, so subtracting it adds to the height.
  font->line_height_ = (ascent - descent + gap) * scale;
  return font;
}

const Font::Glyph* Font::Find(uint32_t code) const {
  auto it = glyphs_.find(code);
  if (it != glyphs_.end()) return &it->second;
  it = glyphs_.find(0xFFFD);
  return it == glyphs_.end() ? nullptr : &it->second;
}

std::vector<Font::Line> Font::Layout(const std::string& text, float size, float width) const {
  const float k = size / bake_pixels_;
  std::vector<Line> lines;
  std::vector<uint32_t> codes = DecodeUtf8(text);
  size_t i = 0;
  // The <= gives empty text one empty line, and text ending in a newline a last empty one.
  while (i <= codes.size()) {
    // One line: words until the width is used up.
    Line line;
    float x = 0;
    size_t last_break = std::string::npos;
    size_t glyphs_at_break = 0;
    float width_at_break = 0;
    size_t start = i;
    bool at_separator = false;  // the line ends at a newline or a space
    for (; i < codes.size(); ++i) {
      uint32_t c = codes[i];
      if (c == '\n') {
        at_separator = true;
        break;
      }
      const Glyph* g = Find(c);
      if (!g) continue;
      if (c == ' ') {
        last_break = i;
        glyphs_at_break = line.glyphs.size();
        width_at_break = x;
      }
      float advance = g->advance * k;
      // The i > start test puts at least one character on each line, so a width narrower than a
      // glyph still makes progress. With advances of 10 and width 35, "ab cd" overflows at c (30 +
      // 10), goes back to the space and leaves "ab" with width 20.
      if (width > 0 && x + advance > width && i > start && c != ' ') {
        if (last_break != std::string::npos) {
          line.glyphs.resize(glyphs_at_break);
          x = width_at_break;
          i = last_break;  // the space is dropped
          at_separator = true;
        }
        break;
      }
      if (c != ' ')
        line.glyphs.push_back({{x + g->x0 * k, -g->y1 * k}, {x + g->x1 * k, -g->y0 * k}, {g->u0, g->v0}, {g->u1, g->v1}});
      x += advance;
    }
    line.width = x;
    lines.push_back(std::move(line));
    if (i >= codes.size()) break;
    // A line cut inside a word leaves i on the character that did not fit, which then opens the
    // next line.
    if (at_separator) ++i;
  }
  return lines;
}

Font::Line Font::LayoutLine(const std::string& text, float size, float width) const {
  const float k = size / bake_pixels_;
  std::vector<uint32_t> codes = DecodeUtf8(text);
  for (uint32_t& c : codes)
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) c = ' ';
  auto advance = [&](uint32_t c) {
    const Glyph* g = Find(c);
    return g ? g->advance * k : 0.0f;
  };
  float total = 0;
  for (uint32_t c : codes) total += advance(c);
  size_t keep = codes.size();
  bool cut = width > 0 && total > width;
  if (cut) {
    // As many characters as leave room for the ellipsis, without a blank
    // left hanging before it.
    const float room = width - advance(0x2026);
    float x = 0;
    // With advances of 10 and width 35, "abcdef" has room for 25, keeps "ab" and ends 30 wide.
    // When not even the ellipsis fits, it stands alone.
    keep = 0;
    while (keep < codes.size() && x + advance(codes[keep]) <= room) x += advance(codes[keep++]);
    while (keep > 0 && codes[keep - 1] == ' ') --keep;
    codes.resize(keep);
    codes.push_back(0x2026);
  }
  Line line;
  float x = 0;
  for (uint32_t c : codes) {
    const Glyph* g = Find(c);
    if (!g) continue;
    if (c != ' ')
      line.glyphs.push_back({{x + g->x0 * k, -g->y1 * k}, {x + g->x1 * k, -g->y0 * k}, {g->u0, g->v0}, {g->u1, g->v1}});
    x += g->advance * k;
  }
  line.width = x;
  return line;
}

}  // namespace platform
