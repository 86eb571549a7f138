// Mp4Recorder: an H.264 video in an MP4 file, made from RGBA frames
// (FFmpeg: libavformat, libavcodec with x264, libswscale).
//
// - Conversion to yuv420p (BT.601, tagged so) and encoding run on the
//   recorder's own worker thread; x264's threads are sized from the CPUs
//   this process may use. Frames travel in a small pool of reused buffers:
//   on real time a full pool drops the frame (counted, and logged when the
//   recording ends) and never blocks the frame loop; on the virtual clock
//   it waits, so a driven run loses nothing.
// - Constant frame rate on the recorder's clock: each slot of 1/fps seconds
//   takes the newest frame given for it, or repeats the last one; the video
//   runs from the first frame's slot to the end of input.
// - Each recording has its own working file in the app's cache folder,
//   written under a hidden temporary name and renamed once the trailer is
//   written: a killed app leaves no file that looks like a good video.
// - Dispose returns at once; the finished file's path arrives later on the
//   main thread. Any failure removes the temporary file, logs why, and
//   completes with an empty path. Several recorders may run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class EngineCore;

struct VideoFormat {
  int width = 720;
  int height = 1280;
  int frameRate = 30;
  int audioSampleRate = 0;  // only 0 (no sound) is made
  int audioChannelCount = 0;
  int64_t videoBitRate = 5909760;
  int keyFrameIntervalSeconds = 3;
  // An x264 preset; empty: the setting "recorder.preset", else kDefaultPreset.
  std::string preset;
};

class Mp4Recorder {
 public:
  using Completion = std::function<void(const std::string& path)>;
  struct Session;

  // The slowest preset that keeps up with the recording benchmark on two
  // cores alongside the renderer with room to spare (docs/capture.md).
  static constexpr const char* kDefaultPreset = "fast";

  // Opens the encoder and the working file; null with `error` when it
  // cannot (no H.264 encoder, no cache folder, a format it cannot make).
  static std::shared_ptr<Mp4Recorder> Create(EngineCore& engine, const VideoFormat& format,
                                             Completion on_finished, std::string& error);
  // Disposes, if not done yet.
  ~Mp4Recorder();
  Mp4Recorder(const Mp4Recorder&) = delete;
  Mp4Recorder& operator=(const Mp4Recorder&) = delete;

  const VideoFormat& format() const { return format_; }

  // A buffer for the next frame: width x height x 4 bytes, RGBA rows from
  // the top. Null when the pool is full on real time (the frame is dropped)
  // or the recorder is disposed. Give it back with Commit or Release.
  uint8_t* AcquireFrame();
  // The acquired frame, shown from `seconds` on the recorder's clock.
  void CommitFrame(double seconds);
  void ReleaseFrame();
  // Where the input ended on the recorder's clock: the last frame lasts
  // until then.
  void EndInput(double seconds);

  // Finishes the file on the worker; `on_finished` gets its path (empty on
  // failure) on the main thread, in a later frame. Returns at once.
  void Dispose();
  // Stops without a file and without calling `on_finished`.
  void Cancel();
  bool disposed() const { return disposed_; }
  int droppedFrames() const;

  // For MediaServices: whether a recording's worker has ended, and ending
  // it (an undisposed one finishes its file first).
  static bool Finished(Session& session);
  static void Join(Session& session);

 private:
  Mp4Recorder(EngineCore& engine, VideoFormat format, std::shared_ptr<Session> session)
      : engine_(engine), format_(std::move(format)), session_(std::move(session)) {}

  EngineCore& engine_;
  VideoFormat format_;
  std::shared_ptr<Session> session_;
  int acquired_ = -1;
  bool disposed_ = false;
};

}  // namespace platform
