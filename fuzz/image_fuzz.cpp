// Pictures: any bytes decode into a texture of the size it says, or fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/formats/image_codec.h"
#include "platform/resource/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = platform::DecodeImage(data, size);
  if (image.texture && image.texture->pixels().size() !=
                           static_cast<size_t>(image.texture->width()) * image.texture->height() * 4)
    std::abort();
  return 0;
}
