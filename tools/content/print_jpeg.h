// JPGs the way print shops and scanners write them: four channels of ink,
// stored as CMYK or as YCCK, with or without Adobe's marker (whose files
// store the ink inverted, 255 = none).
#pragma once

#include <cstdint>

#include "platform/core/files.h"

namespace content {

// `ink` holds four bytes per pixel, C, M, Y, K, 255 = full ink; they are
// written inverted when `adobe_marker` is set, as Adobe's tools do. YCCK
// files always carry the marker.
platform::Bytes PrintShopJpeg(const uint8_t* ink, int width, int height, bool ycck, bool adobe_marker,
                              int quality = 100);

}  // namespace content
