// RealtimeClock: the time base of a recording — the engine's unscaled time
// since the clock was made (virtual in headless runs and tests), so pausing
// or slowing the game does not change a video's pace.
#pragma once

#include "platform/core/frame_clock.h"

namespace platform {

class RealtimeClock {
 public:
  explicit RealtimeClock(const FrameClock& clock)
      : clock_(clock), start_(clock.realtimeSinceStartup()) {}
  // Seconds since the clock was made, as of this frame.
  double Timestamp() const { return clock_.realtimeSinceStartup() - start_; }

 private:
  const FrameClock& clock_;
  double start_;
};

}  // namespace platform
