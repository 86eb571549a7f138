/*
 * Counts the CPUs in the calling thread's affinity mask and hands that number to OpenCV once,
 * however many threads ask.
 */
#include "platform/ar/vision/opencv_setup.h"

#include <sched.h>

#include <mutex>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

namespace platform::ar::vision {

int UsableCpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // A failed query counts as one CPU.
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

void ConfigureOpenCv() {
  static std::once_flag once;
  std::call_once(once, [] {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    cv::setNumThreads(UsableCpuCount());
  });
}

}  // namespace platform::ar::vision
