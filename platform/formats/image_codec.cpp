#include "platform/formats/image_codec.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>

#include "platform/resource/texture.h"

namespace platform {

namespace {

bool IsPng(const uint8_t* d, size_t n) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return n >= 8 && std::memcmp(d, sig, 8) == 0;
}

bool IsJpeg(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// One decompressor per thread, reused: making a handle per picture costs.
tjhandle Decompressor() {
  thread_local struct Handle {
    tjhandle h = tjInitDecompress();
    ~Handle() { tjDestroy(h); }
  } handle;
  return handle.h;
}

DecodedImage DecodeJpeg(const uint8_t* data, size_t size, std::string name) {
  tjhandle tj = Decompressor();
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  if (!tj || tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), &w, &h, &subsampling,
                                 &colorspace) != 0)
    return {nullptr, "not a readable JPG picture"};
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide)
    return {nullptr, "JPG picture of " + std::to_string(w) + " x " + std::to_string(h) +
                         " pixels is larger than allowed"};
  auto texture = std::make_shared<Texture2D>(w, h, std::move(name));
  if (tjDecompress2(tj, data, static_cast<unsigned long>(size), texture->pixels().data(), w, 0, h,
                    TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0) {
    // A damaged tail still gives most of the picture; anything worse fails.
    if (tjGetErrorCode(tj) == TJERR_FATAL)
      return {nullptr, std::string("JPG picture cannot be decoded: ") + tjGetErrorStr2(tj)};
  }
  texture->MarkChanged();
  return {texture, {}};
}

struct PngReader {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (r->offset + n > r->size) png_error(png, "PNG data ends early");
  std::memcpy(out, r->data + r->offset, n);
  r->offset += n;
}

DecodedImage DecodePng(const uint8_t* data, size_t size, std::string name) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {nullptr, "out of memory reading a PNG picture"};
  }
  PngReader reader{data, size, 0};
  std::shared_ptr<Texture2D> texture;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {nullptr, "not a readable PNG picture"};
  }
  png_set_read_fn(png, &reader, ReadPngBytes);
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
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  texture = std::make_shared<Texture2D>(static_cast<int>(w), static_cast<int>(h), std::move(name));
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = texture->pixels().data() + static_cast<size_t>(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  texture->MarkChanged();
  return {texture, {}};
}

void WritePngBytes(png_structp png, png_bytep in, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), in, in + n);
}

}  // namespace

DecodedImage DecodeImage(const uint8_t* data, size_t size, std::string name) {
  if (IsJpeg(data, size)) return DecodeJpeg(data, size, std::move(name));
  if (IsPng(data, size)) return DecodePng(data, size, std::move(name));
  return {nullptr, "not a JPG or PNG picture"};
}

Bytes EncodePng(const uint8_t* rgba, int width, int height, int compression) {
  Bytes out;
  if (width <= 0 || height <= 0) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return out;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Bytes();
  }
  out.reserve(static_cast<size_t>(width) * height);
  png_set_write_fn(png, &out, WritePngBytes, nullptr);
  png_set_compression_level(png, compression);
  png_set_filter(png, 0, compression <= 2 ? PNG_FILTER_SUB : PNG_ALL_FILTERS);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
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
