// Pictures from the outside world: print-shop CMYK and YCCK JPGs, JPGs and
// PNGs that are damaged, and the decoders' own messages, which reach our
// log and never standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/core/log.h"
#include "platform/formats/image_codec.h"
#include "platform/resource/texture.h"
#include "tools/content/print_jpeg.h"

using platform::Bytes;
using platform::DecodeImage;

namespace {

// Everything written to standard error while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    file_ = std::tmpfile();
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() { Stop(); }
  std::string Stop() {
    if (saved_ < 0) return text_;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    std::rewind(file_);
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text_.append(buf, n);
    std::fclose(file_);
    return text_;
  }

 private:
  int saved_ = -1;
  FILE* file_ = nullptr;
  std::string text_;
};

// A log that keeps every line, debug lines included.
struct CapturedLog {
  CapturedLog() {
    log.set_stderr_enabled(false);
    log.set_debug_enabled(true);
    log.Subscribe([this](const std::string& m, const std::string&, platform::LogType t) { lines.push_back({t, m}); });
  }
  bool Has(platform::LogType type, const std::string& fragment) const {
    for (const auto& [t, m] : lines)
      if (t == type && m.find(fragment) != std::string::npos) return true;
    return false;
  }
  platform::Logger log;
  std::vector<std::pair<platform::LogType, std::string>> lines;
};

// ---- CMYK and YCCK ---------------------------------------------------------------

struct Ink {
  uint8_t c, m, y, k;
};

// Four 16 x 16 fields of ink side by side, and the RGB each should give.
const Ink kInks[4] = {{255, 0, 0, 0}, {0, 255, 255, 0}, {0, 0, 0, 128}, {0, 0, 0, 0}};
const uint8_t kExpectedRgb[4][3] = {{0, 255, 255}, {255, 0, 0}, {127, 127, 127}, {255, 255, 255}};
constexpr int kFieldSide = 16;

// Four fields of ink in a JPG the way print tools write one.
Bytes InkFields(bool ycck, bool adobe_marker) {
  const int w = kFieldSide * 4, h = kFieldSide;
  std::vector<uint8_t> ink(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Ink& field = kInks[x / kFieldSide];
      uint8_t* p = &ink[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = field.c, p[1] = field.m, p[2] = field.y, p[3] = field.k;
    }
  return content::PrintShopJpeg(ink.data(), w, h, ycck, adobe_marker);
}

TEST(CmykPictures, DecodeToTheRgbTheirInkGives) {
  struct Case {
    const char* what;
    bool ycck;
    bool adobe_marker;
  } cases[] = {
      {"CMYK, inverted (Adobe marker)", false, true},
      {"CMYK, plain (no marker)", false, false},
      {"YCCK (Adobe marker)", true, true},
  };
  for (const Case& c : cases) {
    Bytes jpg = InkFields(c.ycck, c.adobe_marker);
    auto decoded = DecodeImage(jpg, "print");
    ASSERT_TRUE(decoded.texture) << c.what << ": " << decoded.error;
    ASSERT_EQ(decoded.texture->width(), kFieldSide * 4);
    for (int field = 0; field < 4; ++field) {
      const int x = field * kFieldSide + kFieldSide / 2, y = kFieldSide / 2;
      const uint8_t* p = &decoded.texture->pixels()[(static_cast<size_t>(y) * decoded.texture->width() + x) * 4];
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], kExpectedRgb[field][i], 6) << c.what << ", field " << field << ", channel " << i;
      EXPECT_EQ(p[3], 255) << c.what;
    }
  }
}

// ---- damaged JPGs ------------------------------------------------------------------

Bytes SmallJpeg() {
  std::vector<uint8_t> rgba(16 * 16 * 4, 128);
  return platform::EncodeJpeg(rgba.data(), 16, 16, 90);
}

// Noise, so that most of the file is its scan.
Bytes NoisyJpeg() {
  std::vector<uint8_t> rgba(64 * 64 * 4);
  uint32_t x = 12345;
  for (uint8_t& v : rgba) v = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  return platform::EncodeJpeg(rgba.data(), 64, 64, 90);
}

// The JPG's segments before its scan, without the markers in `drop`; the
// scan itself kept only when `keep_scan`.
Bytes WithoutSegments(const Bytes& jpg, std::vector<uint8_t> drop, bool keep_scan) {
  Bytes out(jpg.begin(), jpg.begin() + 2);
  size_t i = 2;
  while (i + 4 <= jpg.size()) {
    const uint8_t marker = jpg[i + 1];
    const size_t length = static_cast<size_t>(jpg[i + 2]) << 8 | jpg[i + 3];
    if (marker == 0xDA) {
      if (keep_scan) out.insert(out.end(), jpg.begin() + static_cast<long>(i), jpg.end());
      break;
    }
    if (std::find(drop.begin(), drop.end(), marker) == drop.end())
      out.insert(out.end(), jpg.begin() + static_cast<long>(i), jpg.begin() + static_cast<long>(i + 2 + length));
    i += 2 + length;
  }
  if (!keep_scan) out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

TEST(DamagedJpegs, AreRefusedSayingWhatIsMissing) {
  const Bytes jpg = SmallJpeg();
  struct Case {
    const char* what;
    Bytes bytes;
    const char* says;
  } cases[] = {
      {"no frame header before the scan", WithoutSegments(jpg, {0xC0}, true), "has no frame header"},
      {"tables only", WithoutSegments(jpg, {0xC0}, false), "has no frame header"},
      {"nothing but start and end", {0xFF, 0xD8, 0xFF, 0xD9}, "has no frame header"},
  };
  for (const Case& c : cases) {
    auto decoded = DecodeImage(c.bytes);
    EXPECT_FALSE(decoded.texture) << c.what;
    EXPECT_NE(decoded.error.find(c.says), std::string::npos) << c.what << ": " << decoded.error;
  }
}

TEST(DamagedJpegs, LeaveNothingBehindForTheNextPicture) {
  // Tables alone are kept by the decoder for a following abbreviated
  // picture; a picture from another source must not find them.
  const Bytes jpg = SmallJpeg();
  const Bytes tables = WithoutSegments(jpg, {0xC0}, false);
  const Bytes no_tables = WithoutSegments(jpg, {0xDB, 0xC4}, true);
  ASSERT_FALSE(DecodeImage(no_tables).texture);
  ASSERT_FALSE(DecodeImage(tables).texture);
  auto decoded = DecodeImage(no_tables);
  EXPECT_FALSE(decoded.texture);
  EXPECT_FALSE(decoded.error.empty());
  EXPECT_TRUE(DecodeImage(jpg).texture);
}

TEST(DamagedJpegs, ACutTailStillGivesThePictureAndSaysSoAtDebugLevel) {
  Bytes jpg = NoisyJpeg();
  jpg.resize(jpg.size() * 2 / 3);
  CapturedLog captured;
  StderrCapture err;
  auto decoded = DecodeImage(jpg, "cut", &captured.log);
  EXPECT_EQ(err.Stop(), "");
  ASSERT_TRUE(decoded.texture) << decoded.error;
  EXPECT_TRUE(captured.Has(platform::LogType::Debug, "JPG picture \"cut\": ")) << captured.lines.size();
}

// ---- PNGs and libpng's messages -----------------------------------------------------

Bytes SmallPng() {
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
  return platform::EncodePng(rgba.data(), 8, 8, 6);
}

size_t ChunkLength(const Bytes& png, size_t offset) {
  return static_cast<size_t>(png[offset]) << 24 | png[offset + 1] << 16 | png[offset + 2] << 8 | png[offset + 3];
}

size_t ChunkOffset(const Bytes& png, const char* type) {
  size_t i = 8;
  while (i + 8 <= png.size()) {
    if (std::memcmp(&png[i + 4], type, 4) == 0) return i;
    i += 12 + ChunkLength(png, i);
  }
  return 0;
}

uint32_t Crc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Rewrites the check sum of the chunk at `offset` to match its bytes.
void FixCrc(Bytes& png, size_t offset) {
  const size_t length = ChunkLength(png, offset);
  const uint32_t crc = Crc32(&png[offset + 4], length + 4);
  for (int i = 0; i < 4; ++i) png[offset + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

TEST(DamagedPngs, CarryLibpngsReasonAndWriteNothingToStandardError) {
  Bytes crc = SmallPng();
  const size_t idat = ChunkOffset(crc, "IDAT");
  crc[idat + 8 + ChunkLength(crc, idat)] ^= 0x40;  // the check sum itself
  Bytes cut = SmallPng();
  cut.resize(ChunkOffset(cut, "IDAT") + 12);
  Bytes bad_header = SmallPng();
  bad_header[8 + 8 + 8] = 3;  // bit depth 3 does not exist
  FixCrc(bad_header, 8);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"picture data with a wrong check sum", crc, "IDAT: CRC error"},
      {"a file cut inside its picture data", cut, "PNG data ends early"},
      {"an impossible bit depth", bad_header, "Invalid IHDR data"},
  };
  for (const Case& c : cases) {
    CapturedLog captured;
    StderrCapture err;
    auto decoded = DecodeImage(c.bytes, "broken", &captured.log);
    EXPECT_EQ(err.Stop(), "") << c.what;
    EXPECT_FALSE(decoded.texture) << c.what;
    EXPECT_EQ(decoded.error.rfind("not a readable PNG picture: ", 0), 0u) << decoded.error;
    EXPECT_NE(decoded.error.find(c.reason), std::string::npos) << c.what << ": " << decoded.error;
  }
}

TEST(PngWarnings, GoToTheLogAtDebugLevelAndThePictureStillDecodes) {
  Bytes png = SmallPng();
  // A comment chunk with a wrong check sum: libpng drops it with a warning.
  const char text[] = "Comment\0scanned";
  Bytes chunk = {0, 0, 0, static_cast<uint8_t>(sizeof text - 1), 't', 'E', 'X', 't'};
  chunk.insert(chunk.end(), text, text + sizeof text - 1);
  chunk.insert(chunk.end(), {0, 0, 0, 0});
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after the header chunk

  CapturedLog captured;
  StderrCapture err;
  auto decoded = DecodeImage(png, "scan.png", &captured.log);
  EXPECT_EQ(err.Stop(), "");
  ASSERT_TRUE(decoded.texture) << decoded.error;
  EXPECT_EQ(decoded.texture->pixels()[7], 49);  // the second pixel's alpha, as written
  EXPECT_TRUE(captured.Has(platform::LogType::Debug, "PNG picture \"scan.png\": tEXt: CRC error"));
  EXPECT_FALSE(captured.Has(platform::LogType::Warning, "CRC"));

  // With debug logging off the remark is dropped.
  CapturedLog quiet;
  quiet.log.set_debug_enabled(false);
  ASSERT_TRUE(DecodeImage(png, "scan.png", &quiet.log).texture);
  EXPECT_TRUE(quiet.lines.empty());
}

}  // namespace
