// Texture2D: an RGBA8 picture in memory. The renderer uploads it on demand;
// the UI and the content loaders hand it around by shared pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class Texture2D {
 public:
  Texture2D(int width, int height, std::string name = {})
      : width_(width), height_(height), name_(std::move(name)),
        pixels_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {}

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  // Rows from the top, four bytes per pixel (R, G, B, A).
  std::vector<uint8_t>& pixels() { return pixels_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // Bumped when the pixels change, so a GPU copy can be refreshed.
  uint64_t version() const { return version_; }
  void MarkChanged() { ++version_; }

 private:
  int width_;
  int height_;
  std::string name_;
  std::vector<uint8_t> pixels_;
  uint64_t version_ = 0;
};

}  // namespace platform
