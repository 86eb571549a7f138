/*
 * Compresses four-channel ink samples in memory with libjpeg, working on a copy so that the
 * caller's pixels stay untouched.
 */
#include "print_jpeg.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace content {

platform::Bytes PrintShopJpeg(const uint8_t* ink, int width, int height, bool ycck, bool adobe_marker, int quality) {
  const bool marker = adobe_marker || ycck;
  std::vector<uint8_t> samples(ink, ink + static_cast<size_t>(width) * height * 4);
  if (marker)
    for (uint8_t& v : samples) v = static_cast<uint8_t>(255 - v);
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  // Must follow jpeg_set_defaults, which picks a colour space of its own.
  jpeg_set_colorspace(&c, ycck ? JCS_YCCK : JCS_CMYK);
  // Set after jpeg_set_colorspace, because that call sets this flag itself and would undo the
  // choice.
  c.write_Adobe_marker = marker;
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &samples[static_cast<size_t>(c.next_scanline) * width * 4];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  platform::Bytes bytes(out, out + size);
  // jpeg_mem_dest allocated this buffer with malloc; freeing it is up to the caller.
  std::free(out);
  return bytes;
}

}  // namespace content
