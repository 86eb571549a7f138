// Pictures in and out: JPG (libjpeg-turbo) and PNG (libpng) decoded into
// RGBA textures, PNG encoded from RGBA pixels. Decoding refuses pictures
// larger than kMaxImageSide on a side, so a hostile file cannot make the app
// allocate without bound. CMYK and YCCK JPGs (print shops, scanners) are
// turned into RGB. Nothing is written to standard error: the decoders'
// warnings go to the given log at debug level, their errors into `error`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/files.h"

namespace platform {

class Logger;
class Texture2D;

inline constexpr int kMaxImageSide = 16384;

struct DecodedImage {
  std::shared_ptr<Texture2D> texture;  // null on failure
  std::string error;
};

// Tells JPG from PNG by the first bytes. `log` (optional) takes the
// decoders' warnings about pictures that still decode. `checkpoint`
// (optional) is called between bands of a PNG's rows, on the decoding
// thread: background work may wait there (BackgroundGate::Pass).
DecodedImage DecodeImage(const uint8_t* data, size_t size, std::string name = {}, Logger* log = nullptr,
                         const std::function<void()>& checkpoint = {});
inline DecodedImage DecodeImage(const Bytes& bytes, std::string name = {}, Logger* log = nullptr,
                                const std::function<void()>& checkpoint = {}) {
  return DecodeImage(bytes.data(), bytes.size(), std::move(name), log, checkpoint);
}

// RGBA rows from the top; compression 1 is fast, 9 small. Empty on failure.
Bytes EncodePng(const uint8_t* rgba, int width, int height, int compression = 1);
// The same RGBA rows as a 24-bit RGB PNG (colour type 2: the alpha left out).
Bytes EncodePngRgb(const uint8_t* rgba, int width, int height, int compression = 1);
// RGB(A) to JPG at a quality of 1 ... 100 (for our own content tools).
Bytes EncodeJpeg(const uint8_t* rgba, int width, int height, int quality = 90);

}  // namespace platform
