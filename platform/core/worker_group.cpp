/*
 * Shares out each step through one atomic word: the step number in the top 32 bits, the part count
 * in the next 16 and the next part in the low 16. Run publishes a step, takes parts itself and
 * waits for the done count, while idle threads sleep on the word. Runs must not overlap, as they
 * share this state.
 */
#include "platform/core/worker_group.h"

#include <algorithm>

namespace platform {

namespace {

constexpr int kMaxParts = 0xFFFF;

}  // namespace

WorkerGroup::WorkerGroup(int workers) : size_(std::clamp(workers, 1, kMaxParts)) {
  threads_.reserve(static_cast<size_t>(size_ - 1));
  for (int i = 1; i < size_; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerGroup::~WorkerGroup() {
  // Set before the word changes, so a thread woken by the change sees it.
  stopping_.store(true, std::memory_order_release);
  job_.fetch_add(Job(1, 0, 0), std::memory_order_release);  // a new step number wakes everyone
  job_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerGroup::Run(const std::function<void(int)>& step) {
  if (size_ == 1) {
    step(0);
    return;
  }
  // Both stores come before the release store of the job word, so a thread that reads the new word
  // sees them too.
  step_.store(&step, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  const uint64_t number = (job_.load(std::memory_order_relaxed) >> 32) + 1;
  job_.store(Job(number, static_cast<uint64_t>(size_), 0), std::memory_order_release);
  job_.notify_all();
  TakeParts(number);
  const uint32_t parts = static_cast<uint32_t>(size_);
  for (uint32_t done = done_.load(std::memory_order_acquire); done != parts;
       done = done_.load(std::memory_order_acquire))
    done_.wait(done, std::memory_order_acquire);
}

void WorkerGroup::TakeParts(uint64_t number) {
  uint64_t job = job_.load(std::memory_order_acquire);
  while (true) {
    const uint64_t parts = (job >> 16) & 0xFFFF, next = job & 0xFFFF;
    if ((job >> 32) != number || next >= parts) return;
    // Adding 1 moves only the low 16 bits on; a failed exchange reloads the word, and the checks
    // above run again.
    if (!job_.compare_exchange_weak(job, job + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    (*step_.load(std::memory_order_relaxed))(static_cast<int>(next));
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) done_.notify_all();
    job = job_.load(std::memory_order_acquire);
  }
}

void WorkerGroup::Work() {
  uint64_t seen = 0;  // the last step number taken part in
  while (true) {
    const uint64_t job = job_.load(std::memory_order_acquire);
    if (stopping_.load(std::memory_order_acquire)) return;
    if ((job >> 32) == seen) {
      job_.wait(job, std::memory_order_acquire);  // until the job word changes
      continue;
    }
    seen = job >> 32;
    TakeParts(seen);
  }
}

}  // namespace platform
