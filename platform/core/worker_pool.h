// WorkerPool: a few threads that run background work in the order given
// (decoding, copying files). Results go back to the main thread through the
// MainThreadQueue. The destructor lets the queued work finish, then joins.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// CPUs this process may run on (its affinity mask), at least 1. Unlike
// std::thread::hardware_concurrency it honours taskset and cgroup masks.
int UsableCpuCount();

class WorkerPool {
 public:
  // Threads are started on first use, never more than `threads`. A
  // positive `niceness` lowers their priority (Linux nice value, to 19), so
  // work in the background leaves the CPU to the frame loop.
  explicit WorkerPool(int threads, int niceness = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Run(std::function<void()> work);
  int threadLimit() const { return limit_; }

 private:
  void Loop();

  int limit_;
  int niceness_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  int idle_ = 0;
  bool stopping_ = false;
};

}  // namespace platform
