#include "platform/formats/image_codec.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>

#include "platform/core/log.h"
#include "platform/resource/texture.h"

namespace platform {

namespace {

bool IsPng(const uint8_t* d, size_t n) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return n >= 8 && std::memcmp(d, sig, 8) == 0;
}

bool IsJpeg(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

std::string Quoted(const std::string& name) { return name.empty() ? std::string() : " \"" + name + "\""; }

// ---- JPG ----------------------------------------------------------------------

// One decompressor per thread, reused: making a handle per picture costs.
// A picture that fails (or holds only tables, which the decompressor keeps
// for a following abbreviated one) leaves state behind that breaks later
// pictures, so the handle is made afresh after it.
class Decompressor {
 public:
  static tjhandle Get() { return Slot().handle_; }
  static void Reset() {
    Decompressor& d = Slot();
    tjDestroy(d.handle_);
    d.handle_ = tjInitDecompress();
  }

 private:
  Decompressor() : handle_(tjInitDecompress()) {}
  ~Decompressor() { tjDestroy(handle_); }
  static Decompressor& Slot() {
    thread_local Decompressor slot;
    return slot;
  }
  tjhandle handle_;
};

// What the header segments say before the first scan. TurboJPEG reports
// neither a missing frame header (it then leaves the size unset) nor the
// Adobe marker that tells how CMYK samples are stored.
struct JpegMarkers {
  bool frame = false;
  bool adobe = false;
};

JpegMarkers ScanMarkers(const uint8_t* d, size_t n) {
  JpegMarkers found;
  size_t i = 2;  // after SOI
  while (i + 4 <= n) {
    if (d[i] != 0xFF) break;
    const uint8_t marker = d[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // segments without a length
      i += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;  // end of image, start of scan
    const size_t length = static_cast<size_t>(d[i + 2]) << 8 | d[i + 3];
    if (length < 2) break;
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                                marker != 0xCC;
    if (start_of_frame) found.frame = true;
    if (marker == 0xEE && length >= 14 && i + 4 + 5 <= n && std::memcmp(d + i + 4, "Adobe", 5) == 0)
      found.adobe = true;
    i += 2 + length;
  }
  return found;
}

// CMYK samples to RGB in place. Plain files store ink (255 = full); files
// with Adobe's marker store it inverted (255 = none), and YCCK decodes to
// that same inverted form. Without a colour profile this is the usual
// naive conversion: each colour is what its ink and the black leave.
void CmykToRgba(uint8_t* px, size_t pixels, bool inverted) {
  for (size_t i = 0; i < pixels; ++i, px += 4) {
    unsigned c = px[0], m = px[1], y = px[2], k = px[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    px[0] = static_cast<uint8_t>((c * k + 127) / 255);
    px[1] = static_cast<uint8_t>((m * k + 127) / 255);
    px[2] = static_cast<uint8_t>((y * k + 127) / 255);
    px[3] = 255;
  }
}

DecodedImage DecodeJpeg(const uint8_t* data, size_t size, std::string name, Logger* log) {
  tjhandle tj = Decompressor::Get();
  if (!tj) return {nullptr, "JPG pictures cannot be decoded here: no decompressor"};
  const JpegMarkers markers = ScanMarkers(data, size);
  auto fail = [](std::string why) {
    Decompressor::Reset();
    return DecodedImage{nullptr, std::move(why)};
  };
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), &w, &h, &subsampling, &colorspace) != 0)
    return fail(markers.frame ? std::string("not a readable JPG picture: ") + tjGetErrorStr2(tj)
                              : std::string("JPG picture has no frame header"));
  if (!markers.frame) return fail("JPG picture has no frame header");
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide)
    return fail("JPG picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is larger than allowed");
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  auto texture = std::make_shared<Texture2D>(w, h, name);
  if (tjDecompress2(tj, data, static_cast<unsigned long>(size), texture->pixels().data(), w, 0, h,
                    cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0) {
    // A damaged tail still gives most of the picture; anything worse fails.
    if (tjGetErrorCode(tj) == TJERR_FATAL)
      return fail(std::string("JPG picture cannot be decoded: ") + tjGetErrorStr2(tj));
    if (log) log->Debug("JPG picture" + Quoted(name) + ": " + tjGetErrorStr2(tj));
  }
  if (cmyk) CmykToRgba(texture->pixels().data(), static_cast<size_t>(w) * static_cast<size_t>(h), markers.adobe);
  texture->MarkChanged();
  return {texture, {}};
}

// ---- PNG ----------------------------------------------------------------------

struct PngReader {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

// libpng's messages: its errors become the decode error, its warnings go to
// the log; nothing of it reaches standard error.
struct PngMessages {
  std::string error;
  const std::string* name;
  Logger* log;
};

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* m = static_cast<PngMessages*>(png_get_error_ptr(png));
  m->error = message ? message : "unknown error";
  png_longjmp(png, 1);
}

void PngWarning(png_structp png, png_const_charp message) {
  auto* m = static_cast<PngMessages*>(png_get_error_ptr(png));
  if (m->log) m->log->Debug("PNG picture" + Quoted(*m->name) + ": " + (message ? message : ""));
}

void ReadPngBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (n > r->size - r->offset) png_error(png, "PNG data ends early");
  std::memcpy(out, r->data + r->offset, n);
  r->offset += n;
}

struct PngDecode {
  PngReader reader;
  std::string name;
  std::shared_ptr<Texture2D> texture;
  std::vector<png_bytep> rows;
  const std::function<void()>* checkpoint;
};

// Rows between checkpoints: a band of a photo takes well under a millisecond.
constexpr png_uint_32 kRowsPerCheckpoint = 64;

// Everything libpng may jump out of; it keeps its state in `d`, outside
// this frame, so nothing here is left half-made by the jump.
bool RunPngDecode(png_structp png, png_infop info, PngDecode& d) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &d.reader, ReadPngBytes);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  int bit_depth = png_get_bit_depth(png, info), color = png_get_color_type(png, info);
  if (bit_depth == 16) png_set_strip_16(png);
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  d.texture = std::make_shared<Texture2D>(static_cast<int>(w), static_cast<int>(h), d.name);
  d.rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) d.rows[y] = d.texture->pixels().data() + static_cast<size_t>(y) * w * 4;
  // Row by row (every pass of an interlaced picture), so that background
  // work can pause between bands.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(png, d.rows[y], nullptr);
      if (*d.checkpoint && (y + 1) % kRowsPerCheckpoint == 0) (*d.checkpoint)();
    }
  png_read_end(png, nullptr);
  return true;
}

DecodedImage DecodePng(const uint8_t* data, size_t size, std::string name, Logger* log,
                       const std::function<void()>& checkpoint) {
  PngDecode d{{data, size, 0}, std::move(name), nullptr, {}, &checkpoint};
  PngMessages messages{{}, &d.name, log};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {nullptr, "out of memory reading a PNG picture"};
  }
  const bool ok = RunPngDecode(png, info, d);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return {nullptr, "not a readable PNG picture: " + messages.error};
  d.texture->MarkChanged();
  return {d.texture, {}};
}

void WritePngBytes(png_structp png, png_bytep in, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), in, in + n);
}

}  // namespace

DecodedImage DecodeImage(const uint8_t* data, size_t size, std::string name, Logger* log,
                         const std::function<void()>& checkpoint) {
  if (IsJpeg(data, size)) return DecodeJpeg(data, size, std::move(name), log);
  if (IsPng(data, size)) return DecodePng(data, size, std::move(name), log, checkpoint);
  return {nullptr, "not a JPG or PNG picture"};
}

namespace {

bool RunPngEncode(png_structp png, png_infop info, const uint8_t* rgba, int width, int height, int compression,
                  bool keep_alpha, Bytes& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, WritePngBytes, nullptr);
  png_set_compression_level(png, compression);
  png_set_filter(png, 0, compression <= 2 ? PNG_FILTER_SUB : PNG_ALL_FILTERS);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               keep_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Writing RGB from RGBA rows: libpng drops the fourth byte of each pixel.
  if (!keep_alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4));
  png_write_end(png, nullptr);
  return true;
}

Bytes EncodePngRows(const uint8_t* rgba, int width, int height, int compression, bool keep_alpha) {
  Bytes out;
  if (width <= 0 || height <= 0) return out;
  const std::string no_name;
  PngMessages messages{{}, &no_name, nullptr};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return out;
  }
  out.reserve(static_cast<size_t>(width) * height);
  const bool ok = RunPngEncode(png, info, rgba, width, height, compression, keep_alpha, out);
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

}  // namespace

Bytes EncodePng(const uint8_t* rgba, int width, int height, int compression) {
  return EncodePngRows(rgba, width, height, compression, true);
}

Bytes EncodePngRgb(const uint8_t* rgba, int width, int height, int compression) {
  return EncodePngRows(rgba, width, height, compression, false);
}

Bytes EncodeJpeg(const uint8_t* rgba, int width, int height, int quality) {
  tjhandle tj = tjInitCompress();
  if (!tj) return {};
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  Bytes out;
  if (tjCompress2(tj, rgba, width, 0, height, TJPF_RGBA, &jpeg, &size, TJSAMP_420, quality,
                  TJFLAG_ACCURATEDCT) == 0)
    out.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(tj);
  return out;
}

}  // namespace platform
