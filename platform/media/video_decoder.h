// VideoDecoder: reads the pictures of an MP4 video (FFmpeg), for
// thumbnails, the gallery's player and its length. Used by one thread at a
// time. Files come from outside (an album anyone can write to), so only the
// MP4 family of containers is read, only from the file itself (no playlist
// or network reference is followed), pictures are size-checked, and every
// loop over packets is bounded.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/resource/texture.h"

namespace platform {

struct VideoInfo {
  int width = 0;
  int height = 0;
  double duration = 0;   // seconds
  double frameRate = 0;  // frames per second
};

class VideoDecoder {
 public:
  struct State;

  static std::unique_ptr<VideoDecoder> Open(const std::filesystem::path& file, std::string& error);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  const VideoInfo& info() const { return info_; }

  // The picture shown at `seconds`: from the key frame before it, decoded
  // forward; past the end, the last picture. Scaled to fit in
  // max_width x max_height keeping its shape (0, 0: its own size).
  // `checkpoint` (optional) is called after each decoded picture.
  std::shared_ptr<Texture2D> FrameAt(double seconds, int max_width, int max_height, std::string& error,
                                     const std::function<void()>& checkpoint = {});

  // Playback: the next picture in order into `into` (reused when it has the
  // video's size, so nothing else may use it meanwhile; else made anew) and
  // its time; false at the end or on an error.
  bool Next(std::shared_ptr<Texture2D>& into, double& seconds, std::string& error);
  // Back to the first picture.
  bool Rewind(std::string& error);

 private:
  VideoDecoder() = default;
  std::unique_ptr<State> state_;
  VideoInfo info_;
};

}  // namespace platform
