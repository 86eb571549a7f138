// SpriteLibrary: the pictures that UI images name, read on first use from
// the streaming assets folder ("sprites/<name>.png"). A name with no
// picture draws as a plain rectangle in the image's colour.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace platform {

class Logger;
class StreamingAssets;
class Texture2D;

class SpriteLibrary {
 public:
  SpriteLibrary(const StreamingAssets& assets, Logger& log) : assets_(assets), log_(log) {}
  std::shared_ptr<Texture2D> Find(const std::string& name);

 private:
  const StreamingAssets& assets_;
  Logger& log_;
  std::map<std::string, std::shared_ptr<Texture2D>> cache_;  // null: no such picture
};

}  // namespace platform
