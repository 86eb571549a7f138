/*
 * Advances frame time once per BeginFrame, from the steady clock or by a fixed virtual step. The
 * clamped, scaled step feeds both the game time and an accumulator, which TakeFixedSteps then
 * drains in whole fixed steps. WaitForNextFrame paces real mode by sleeping.
 */
#include "platform/core/frame_clock.h"

#include <algorithm>
#include <thread>

namespace platform {

double FrameClock::StepSeconds() const {
  if (virtual_step_ > 0) return virtual_step_;
  int fps = target_frame_rate_ > 0 ? target_frame_rate_ : 60;
  return 1.0 / fps;
}

void FrameClock::BeginFrame() {
  double raw = 0;
  if (mode_ == Mode::kVirtual) {
    raw = StepSeconds();
    unscaled_time_ += raw;
  } else {
    auto now = std::chrono::steady_clock::now();
    if (frame_count_ == 0) {
      start_ = now;
      // The first frame has no predecessor to measure from, so it takes one nominal step.
      raw = StepSeconds();
    } else {
      raw = std::chrono::duration<double>(now - last_frame_).count();
    }
    last_frame_ = now;
    unscaled_time_ = std::chrono::duration<double>(now - start_).count();
  }
  // Only the delta is clamped; unscaled time keeps the full duration.
  delta_ = std::min(raw, static_cast<double>(max_delta_));
  time_ += delta_ * time_scale_;
  fixed_accumulator_ += delta_ * time_scale_;
  ++frame_count_;
}

void FrameClock::WaitForNextFrame() {
  if (mode_ == Mode::kVirtual || frame_count_ == 0) return;
  // Measured from the frame's start, so time spent working shortens the sleep.
  auto next = last_frame_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(StepSeconds()));
  std::this_thread::sleep_until(next);
}

int FrameClock::TakeFixedSteps() {
  int steps = 0;
  // Cap the catch-up so that one slow frame cannot cause a spiral of steps.
  int max_steps = std::max(1, static_cast<int>(max_delta_ / fixed_delta_) + 1);
  while (fixed_accumulator_ >= fixed_delta_ && steps < max_steps) {
    fixed_accumulator_ -= fixed_delta_;
    ++steps;
  }
  // Drops the backlog beyond one step. At time scale 2 with the defaults, a clamped frame adds
  // about 0.667 s; 17 steps of 0.02 use 0.34, and the remaining 0.327 is cut to 0.02.
  if (steps == max_steps) fixed_accumulator_ = std::min(fixed_accumulator_, (double)fixed_delta_);
  return steps;
}

}  // namespace platform
