// A fixed group of threads that take each step of a job together, for work
// the caller has cut into one part per worker (a parser's chunks of text).
// The calling thread works too, so a group of one starts no thread.
//
//   WorkerGroup workers(UsableCpuCount());  // platform/core/worker_pool.h
//   workers.Run([&](int i) { Parse(chunks[i]); });  // returns when all are done
//   workers.Run([&](int i) { Resolve(chunks[i]); });
//
// The parts of a step are handed out to whichever thread is free, the
// caller's first: a worker the system has not scheduled yet (the machine is
// busy with other work) holds nothing up, as the others take its parts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace platform {

class WorkerGroup {
 public:
  explicit WorkerGroup(int workers);
  ~WorkerGroup();
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  int size() const { return size_; }
  // Runs step(0) ... step(size() - 1), each once, on the group's threads,
  // and returns when every one has returned.
  void Run(const std::function<void(int)>& step);

 private:
  // The job word: the step's number, how many parts it has and the next
  // part to hand out, in one atomic so that a thread that wakes late can
  // never take a part of a later step.
  static uint64_t Job(uint64_t step, uint64_t parts, uint64_t next) { return step << 32 | parts << 16 | next; }
  void TakeParts(uint64_t step);
  void Work();

  int size_;
  std::vector<std::thread> threads_;
  std::atomic<const std::function<void(int)>*> step_{nullptr};
  std::atomic<uint64_t> job_{0};
  std::atomic<uint32_t> done_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace platform
