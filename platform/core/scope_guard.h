// ScopeGuard: runs an action when the scope ends, however it ends (a return,
// an exception, a frame task destroyed at one of its waits).
#pragma once

#include <functional>
#include <utility>

namespace platform {

class ScopeGuard {
 public:
  explicit ScopeGuard(std::function<void()> action) : action_(std::move(action)) {}
  ~ScopeGuard() { Fire(); }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  // Runs the action now instead of at the end of the scope.
  void Fire() {
    if (auto action = std::exchange(action_, nullptr)) action();
  }
  void Dismiss() { action_ = nullptr; }

 private:
  std::function<void()> action_;
};

}  // namespace platform
