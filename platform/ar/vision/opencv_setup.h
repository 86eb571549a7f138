// OpenCV, set up once per process: its own log lines kept off standard
// error (videoio reports every missing camera there), and its thread pool
// sized from the CPUs this process may use (the hardware count ignores the
// affinity mask).
#pragma once

namespace platform::ar::vision {

void ConfigureOpenCv();
// CPUs in this process's affinity mask (at least 1).
int UsableCpuCount();

}  // namespace platform::ar::vision
