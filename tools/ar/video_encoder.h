// An H.264 MP4 writer on FFmpeg's libraries, for our own test videos: one
// encoding thread and bit-exact flags, so the same frames give the same
// file on every run.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace ar_tool {

class VideoEncoder {
 public:
  ~VideoEncoder();
  // Null, with `error`, when the file or the encoder cannot be opened.
  static std::unique_ptr<VideoEncoder> Open(const std::string& path, int width, int height, int fps,
                                            std::string& error);
  bool Write(const cv::Mat& bgr, std::string& error);
  bool Finish(std::string& error);

 private:
  struct State;
  VideoEncoder();
  bool Drain(bool flushing, std::string& error);
  std::unique_ptr<State> s_;
};

}  // namespace ar_tool
