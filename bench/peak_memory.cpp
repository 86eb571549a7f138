#include "peak_memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace bench {

namespace {

// A "VmRSS:" style field of /proc/self/status, in bytes; -1 when absent.
double StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) * 1024;
  return -1;
}

}  // namespace

double PeakResidentGrowth(const std::function<void()>& work) {
  malloc_trim(0);  // what earlier work freed is not counted as this work's
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5" << std::flush;  // resets VmHWM to VmRSS
  if (!clear) return -1;
  const double before = StatusBytes("VmRSS:");
  work();
  const double peak = StatusBytes("VmHWM:");
  return before < 0 || peak < 0 ? -1 : peak - before;
}

}  // namespace bench
