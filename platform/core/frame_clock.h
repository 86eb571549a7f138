// FrameClock: frame time on real time (interactive) or on a virtual clock
// (headless runs and tests), with time scale, target frame rate, fixed step
// and the largest step a single frame may take.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

class FrameClock {
 public:
  enum class Mode { kReal, kVirtual };

  explicit FrameClock(Mode mode) : mode_(mode) {}

  Mode mode() const { return mode_; }

  // Starts a frame: advances the clock by one step.
  void BeginFrame();
  // Virtual mode: the real duration the next frame should take; 0 = as fast
  // as possible. Real mode: sleeps so as to meet the target frame rate.
  void WaitForNextFrame();

  // Scaled seconds of this frame (clamped to maximumDeltaTime).
  float deltaTime() const { return static_cast<float>(delta_ * time_scale_); }
  float unscaledDeltaTime() const { return static_cast<float>(delta_); }
  // Scaled seconds since the first frame began.
  double time() const { return time_; }
  // Unscaled seconds since start (real time in real mode, virtual otherwise).
  double realtimeSinceStartup() const { return unscaled_time_; }
  int64_t frameCount() const { return frame_count_; }

  float timeScale() const { return static_cast<float>(time_scale_); }
  void set_timeScale(float scale) { time_scale_ = scale < 0 ? 0 : scale; }

  // Frames per second the loop aims for; <= 0 means the platform default (60).
  int targetFrameRate() const { return target_frame_rate_; }
  void set_targetFrameRate(int fps) { target_frame_rate_ = fps; }

  float fixedDeltaTime() const { return fixed_delta_; }
  void set_fixedDeltaTime(float seconds) { fixed_delta_ = seconds > 0 ? seconds : fixed_delta_; }
  float maximumDeltaTime() const { return max_delta_; }
  void set_maximumDeltaTime(float seconds) { max_delta_ = seconds > 0 ? seconds : max_delta_; }

  // Virtual mode: the step of the next frames, in unscaled seconds; 0 goes
  // back to one frame of the target frame rate.
  void set_virtualStep(double seconds) { virtual_step_ = seconds; }
  // Fixed steps due in this frame (consumes the accumulator).
  int TakeFixedSteps();

 private:
  double StepSeconds() const;

  Mode mode_;
  double delta_ = 0;
  double time_ = 0;
  double unscaled_time_ = 0;
  double time_scale_ = 1;
  double fixed_accumulator_ = 0;
  double virtual_step_ = 0;
  int64_t frame_count_ = 0;
  int target_frame_rate_ = -1;
  float fixed_delta_ = 0.02f;
  float max_delta_ = 1.0f / 3.0f;
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point last_frame_{};
};

}  // namespace platform
