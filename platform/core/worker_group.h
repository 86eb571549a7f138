// A fixed group of threads that take each step of a job together, for work
// the caller has cut into one part per worker (a parser's chunks of text).
// The calling thread is worker 0, so a group of one starts no thread.
//
//   WorkerGroup workers(UsableCores());
//   workers.Run([&](int i) { Parse(chunks[i]); });  // returns when all are done
//   workers.Run([&](int i) { Resolve(chunks[i]); });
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
  // Runs step(0) ... step(size() - 1), one on each worker, and returns when
  // every one has returned.
  void Run(const std::function<void(int)>& step);

 private:
  void Work(int index);

  int size_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* step_ = nullptr;
  std::atomic<uint64_t> generation_{0};
  std::atomic<int> running_{0};
  bool stopping_ = false;
};

// Threads this process may run on: its CPU affinity (what `taskset` set),
// not the machine's core count.
int UsableCores();

}  // namespace platform
