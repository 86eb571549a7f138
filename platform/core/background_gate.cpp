/*
 * Holds threads at a closed gate with a flag, a mutex and a condition variable, up to a deadline.
 */
#include "platform/core/background_gate.h"

namespace platform {

void BackgroundGate::Close() {
  std::lock_guard lock(mutex_);
  closed_at_ = std::chrono::steady_clock::now();
  closed_.store(true, std::memory_order_release);
}

void BackgroundGate::Open() {
  {
    // Under the mutex, so that a Pass between testing the flag and falling asleep cannot miss the
    // notification.
    std::lock_guard lock(mutex_);
    closed_.store(false, std::memory_order_release);
  }
  opened_.notify_all();
}

void BackgroundGate::Pass() {
  if (!closed()) return;
  std::unique_lock lock(mutex_);
  const auto until = closed_at_ + longest_wait_;
  if (!closed() || std::chrono::steady_clock::now() >= until) return;
  waits_.fetch_add(1, std::memory_order_relaxed);
  opened_.wait_until(lock, until, [this] { return !closed(); });
}

}  // namespace platform
