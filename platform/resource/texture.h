// Texture2D: an RGBA8 picture in memory. The renderer uploads it on demand;
// the UI and the content loaders hand it around by shared pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Pixel memory that is not zeroed when it grows (a decoder writes every byte
// anyway), with huge pages for large pictures where the system offers them:
// touching fresh memory page by page costs more than decoding into it.
template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) {}
  T* allocate(size_t n);
  void deallocate(T* p, size_t) { std::allocator<T>().deallocate(p, 0); }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) > 0) ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    else ::new (static_cast<void*>(p)) U;  // default-initialised: left as it is
  }
  bool operator==(const PixelAllocator&) const { return true; }
};

// Asks for huge pages over the inside of a block of at least `at_least`
// bytes (smaller ones are left as they are).
void AdviseHugePages(void* begin, size_t bytes, size_t at_least = 8u << 20);

template <class T>
T* PixelAllocator<T>::allocate(size_t n) {
  T* p = std::allocator<T>().allocate(n);
  AdviseHugePages(p, n * sizeof(T));
  return p;
}

using PixelBuffer = std::vector<uint8_t, PixelAllocator<uint8_t>>;

class Texture2D {
 public:
  // The pixels start undefined; a decoder or painter fills them.
  Texture2D(int width, int height, std::string name = {})
      : width_(width), height_(height), name_(std::move(name)),
        pixels_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {}

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  // Rows from the top, four bytes per pixel (R, G, B, A).
  PixelBuffer& pixels() { return pixels_; }
  const PixelBuffer& pixels() const { return pixels_; }
  // Bumped when the pixels change, so a GPU copy can be refreshed.
  uint64_t version() const { return version_; }
  void MarkChanged() { ++version_; }
  // Pictures drawn at about their own size (photos, video frames,
  // thumbnails) need no smaller copies: without them an upload is cheaper.
  bool mipmaps() const { return mipmaps_; }
  void set_mipmaps(bool mipmaps) { mipmaps_ = mipmaps; }

 private:
  int width_;
  int height_;
  std::string name_;
  PixelBuffer pixels_;
  uint64_t version_ = 0;
  bool mipmaps_ = true;
};

}  // namespace platform
