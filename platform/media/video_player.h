// VideoPlayer: plays a video file's pictures on the engine's clock, for the
// gallery. Pictures are decoded one ahead on a media worker (each decode a
// job with an end, so a run on the virtual clock plays deterministically)
// and shown when their time comes; no sound (the app's videos have none).
// At the end it stops on the last picture; Play starts it over.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/resource/texture.h"

namespace platform {

class EngineCore;

class VideoPlayer {
 public:
  struct Core;

  VideoPlayer(EngineCore& engine, std::filesystem::path file);
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  // The picture to show now; null until the first one is decoded.
  std::shared_ptr<Texture2D> picture() const;
  bool playing() const;
  bool failed() const;
  const std::string& error() const;
  double duration() const;  // 0 until opened
  double position() const;
  int picturesShown() const;

  void Play();
  void Pause();
  void Toggle() { playing() ? Pause() : Play(); }
  // Once per frame, with the frame's unscaled time.
  void Advance(double seconds);

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace platform
