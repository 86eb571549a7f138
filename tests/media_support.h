// Test helpers for photos and videos: ffprobe's view of a video file (the
// Debian ffmpeg package's, installed by the test command), a scene of known
// colours with a main camera and a "Canvas" holding a button, and pixel
// checks.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/resource/texture.h"

namespace testing_support {

struct ProbedVideo {
  bool ok = false;
  std::string error;
  int video_streams = 0, audio_streams = 0;
  std::string codec, pix_fmt, r_frame_rate, avg_frame_rate, color_space, color_primaries, color_transfer;
  int width = 0, height = 0;
  int frames = 0;
  double duration = 0;
  double bit_rate = 0;               // of the video stream, bits per second
  std::vector<int> key_frames;       // indexes in display order
};

// Runs ffprobe on `file`.
ProbedVideo ProbeVideo(const std::filesystem::path& file);

// The colours of the scene below, as the unlit camera view shows them.
struct KnownColours {
  static constexpr uint8_t kBackground[3] = {40, 90, 200};   // the camera's clear colour
  static constexpr uint8_t kQuad[3] = {230, 60, 30};         // a rectangle above the middle
  static constexpr uint8_t kButton[3] = {20, 220, 40};       // the button on the canvas
};

// A main camera clearing to the background colour; an unlit rectangle of
// the quad colour from 24 % to 59 % of the view's height (from the top) and
// 20 % to 80 % of its width, so a picture upside down shows; and a root
// "Canvas" whose button (a plain green picture, "CanvasButton") covers the
// top-left quarter of the screen. Returns the canvas.
platform::GameObject* BuildKnownColourScene(platform::Engine& engine);

// The picture's colour at a point given in fractions of its size from the
// top-left.
struct Rgb {
  int r, g, b;
};
Rgb ColourAt(const platform::Texture2D& picture, float fx, float fy);
bool Near(Rgb c, const uint8_t expected[3], int tolerance);

// A frame of a video file at a time, decoded by our own decoder.
std::shared_ptr<platform::Texture2D> VideoFrame(const std::filesystem::path& file, double seconds);

// Regular files in `folder` (names), sorted; hidden ones only when asked.
std::vector<std::string> FilesIn(const std::filesystem::path& folder, bool hidden = false);

}  // namespace testing_support
