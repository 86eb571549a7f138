/*
 * Serves sprites from a cache by name, reading and decoding the PNG on the first request.
 */
#include "platform/render/sprite_library.h"

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/formats/image_codec.h"

namespace platform {

std::shared_ptr<Texture2D> SpriteLibrary::Find(const std::string& name) {
  if (name.empty()) return nullptr;
  auto it = cache_.find(name);
  if (it != cache_.end()) return it->second;
  std::shared_ptr<Texture2D> texture;
  if (auto bytes = assets_.ReadAllBytes("sprites/" + name + ".png")) {
    DecodedImage image = DecodeImage(*bytes, name, &log_);
    if (image.texture) {
      texture = image.texture;
    } else {
      log_.Warning("Sprites: sprites/" + name + ".png cannot be read: " + image.error);
    }
  }
  // Failures are cached as null too, so a missing or unreadable picture is tried once and a file
  // added later goes unnoticed.
  cache_[name] = texture;
  return texture;
}

}  // namespace platform
