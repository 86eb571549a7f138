// BackgroundGate: lets long background work step aside while a frame is
// drawn on the CPU. With a software GL driver the frame's pixels are drawn
// by CPU threads, and a decoder running beside them on a phone's few cores
// stretches the frame by as much as it takes. The engine closes the gate
// while it draws a frame (only when the renderer draws on the CPU, and only
// on real time); work that can pause calls Pass() between its steps, which
// waits while the gate is closed. The gate holds work back for at most
// kLongestWaitSeconds after it closed, so a long frame (a scene load) or a
// gate left closed by mistake cannot stall the work for good.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

class BackgroundGate {
 public:
  static constexpr double kLongestWaitSeconds = 0.1;

  explicit BackgroundGate(double longest_wait_seconds = kLongestWaitSeconds)
      : longest_wait_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(longest_wait_seconds))) {}

  void Close();
  void Open();
  bool closed() const { return closed_.load(std::memory_order_acquire); }
  // From any thread: returns at once while open, else when opened or once
  // the gate has been closed for the longest wait.
  void Pass();
  // Passes that had to wait, for tests and benchmarks.
  uint64_t waits() const { return waits_.load(std::memory_order_relaxed); }
  // A Pass() bound to this gate, for work that takes a plain callback.
  std::function<void()> Checkpoint() {
    return [this] { Pass(); };
  }

 private:
  const std::chrono::steady_clock::duration longest_wait_;
  std::atomic<bool> closed_{false};
  std::atomic<uint64_t> waits_{0};
  std::mutex mutex_;
  std::chrono::steady_clock::time_point closed_at_;
  std::condition_variable opened_;
};

}  // namespace platform
