/*
 * Wraps two FFmpeg library calls: error codes become text, and its process-wide log level is set
 * once.
 */
#include "platform/media/ffmpeg_util.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>

namespace platform::ffmpeg {

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  // An unknown code still fills the buffer with a generic message, so the result goes unchecked.
  av_strerror(code, text, sizeof text);
  return text;
}

void QuietLog() {
  // Threads may race here; latecomers wait until the level is set.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

}  // namespace platform::ffmpeg
