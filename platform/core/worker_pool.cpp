/*
 * Runs queued work on threads that are started only when none is idle and the limit is not
 * reached. One mutex guards the queue, the idle count and the stop flag, and each thread runs Loop
 * until the pool stops and the queue is empty.
 */
#include "platform/core/worker_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

int UsableCpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

WorkerPool::WorkerPool(int threads, int niceness)
    : limit_(std::max(1, threads)), niceness_(std::clamp(niceness, 0, 19)) {}

WorkerPool::~WorkerPool() {
  {
    // Without the lock a thread could test the flag, miss the notification and then sleep for
    // good.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::Run(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    if (idle_ == 0 && static_cast<int>(threads_.size()) < limit_)
      threads_.emplace_back([this] { Loop(); });
  }
  wake_.notify_one();
}

void WorkerPool::Loop() {
  // Per thread on Linux: the nice value of this thread alone.
  if (niceness_ > 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness_);
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to do
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked while the work runs, so other threads go on and the work may itself call Run.
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace platform
