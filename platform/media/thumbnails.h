// Thumbnails of captures, decoded on a media worker and handed to the main
// thread in a later frame: a video's picture at a time (seek to the key
// frame before it, decode forward; past the end, the last picture), and a
// photo's picture. Either is scaled to fit or to cover a size; a file that
// does not decode gives a null picture and the reason.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/resource/texture.h"

namespace platform {

class EngineCore;

enum class ThumbnailFit {
  kContain,  // the whole picture, within the size
  kCover,    // fills the size exactly, the middle kept
};

struct ThumbnailSize {
  int width = 0;  // 0, 0: the picture's own size
  int height = 0;
  ThumbnailFit fit = ThumbnailFit::kContain;
};

struct Thumbnail {
  std::shared_ptr<Texture2D> picture;  // null when the file does not decode
  std::string error;
  double duration = 0;  // videos: their length in seconds
};

using ThumbnailDone = std::function<void(const Thumbnail& thumbnail)>;

void MakeVideoThumbnail(EngineCore& engine, const std::filesystem::path& file, double seconds, ThumbnailSize size,
                        ThumbnailDone done);
void MakePictureThumbnail(EngineCore& engine, const std::filesystem::path& file, ThumbnailSize size,
                          ThumbnailDone done);

// The work itself, on the calling thread; `checkpoint` (optional) is called
// between its steps (bands of rows, decoded video pictures) and may wait:
// the workers pass the engine's BackgroundGate there, so a frame drawn on
// the CPU does not share it with a decoder.
using Checkpoint = std::function<void()>;
Thumbnail VideoThumbnailNow(const std::filesystem::path& file, double seconds, ThumbnailSize size,
                            const Checkpoint& checkpoint = {});
Thumbnail PictureThumbnailNow(const std::filesystem::path& file, ThumbnailSize size,
                              const Checkpoint& checkpoint = {});
// `picture` scaled to `size` (a new picture; the same one when no scaling is needed).
std::shared_ptr<Texture2D> ScalePicture(const std::shared_ptr<Texture2D>& picture, ThumbnailSize size,
                                        const Checkpoint& checkpoint = {});

}  // namespace platform
