/*
 * Carries completions from workers to the main thread through a mutex-guarded record that the
 * queue and its jobs own together, so a job may still end after the queue is gone. A job takes its
 * order number when it begins and stays pending until it ends. Draining takes the posted batch,
 * sorts it by those numbers and runs it with no lock held.
 */
#include "platform/core/main_thread.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/frame_clock.h"
#include "platform/core/log.h"

namespace platform {

struct MainThreadQueue::Shared {
  struct Posted {
    uint64_t order;  // when its job began, or when it was posted
    std::function<void()> completion;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Posted> posted;
  size_t pending_jobs = 0;
  // Incremented before use, so real numbers start at 1 and 0 stays free to mean "now" in `Push`.
  uint64_t next_order = 0;

  // `order` 0: now.
  void Push(std::function<void()> completion, bool ends_job, uint64_t order) {
    {
      // The completion is stored and the job taken off the count under one lock, so a waiter that
      // sees no pending jobs also finds their completions posted.
      std::lock_guard lock(mutex);
      if (completion) posted.push_back({order ? order : ++next_order, std::move(completion)});
      if (ends_job) --pending_jobs;
    }
    changed.notify_all();
  }
};

struct MainThreadQueue::JobState {
  std::shared_ptr<Shared> shared;
  uint64_t order = 0;
  std::mutex mutex;
  bool ended = false;

  // Ends the job; true for the call that did.
  bool End(std::function<void()> completion) {
    {
      // Copies of a job may end it from several threads; the first one through wins. The lock is
      // released before `Push`, so this mutex and the shared one are never held together.
      std::lock_guard lock(mutex);
      if (ended) return false;
      ended = true;
    }
    shared->Push(std::move(completion), true, order);
    return true;
  }
  // Does nothing after `Complete`; otherwise it takes the job off the count, and `Push` skips the
  // null completion.
  ~JobState() { End(nullptr); }
};

void MainThreadQueue::Job::Complete(std::function<void()> completion) const {
  if (state_) state_->End(std::move(completion));
}

MainThreadQueue::MainThreadQueue(const FrameClock& clock, Logger& log)
    : clock_(clock), log_(log), shared_(std::make_shared<Shared>()) {}

MainThreadQueue::~MainThreadQueue() = default;

MainThreadQueue::Job MainThreadQueue::BeginJob() {
  auto state = std::make_shared<JobState>();
  state->shared = shared_;
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->pending_jobs;
    state->order = ++shared_->next_order;
  }
  return Job(std::move(state));
}

void MainThreadQueue::Post(std::function<void()> completion) {
  shared_->Push(std::move(completion), false, 0);
}

size_t MainThreadQueue::pendingJobs() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->pending_jobs;
}

bool MainThreadQueue::WaitForJobs(double seconds) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [this] { return shared_->pending_jobs == 0; });
}

void MainThreadQueue::RunPosted() {
  std::vector<Shared::Posted> batch;
  {
    std::lock_guard lock(shared_->mutex);
    // Taking the batch out lets completions post or begin jobs without deadlocking on the mutex;
    // what they post lands in the emptied list.
    batch.swap(shared_->posted);
  }
  // In the order the jobs began, whichever worker finished first: the same
  // order on every run.
  std::stable_sort(batch.begin(), batch.end(), [](auto& a, auto& b) { return a.order < b.order; });
  // Jobs begun as 1 and 2 and a post numbered 3 run in that order even if job 2 ended first. This
  // holds within one batch: on real time a slow job 1 may run in a later drain.
  for (auto& p : batch) p.completion();
}

void MainThreadQueue::Drain() {
  // A job that outlasts the limit stays pending, so the next drain waits for it again.
  if (clock_.mode() == FrameClock::Mode::kVirtual && pendingJobs() > 0 &&
      !WaitForJobs(kVirtualWaitLimit))
    log_.Warning("A background job took longer than " + std::to_string(int(kVirtualWaitLimit)) +
                 " s; the frame goes on without it");
  RunPosted();
}

bool MainThreadQueue::DrainUntilIdle(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    RunPosted();
    std::unique_lock lock(shared_->mutex);
    if (shared_->pending_jobs == 0 && shared_->posted.empty()) return true;
    // Wakes for a new completion as well as for the last job's end, so results run as they arrive.
    // `end` is fixed before the loop, so further rounds do not extend the wait.
    if (!shared_->changed.wait_until(lock, end, [this] {
          return !shared_->posted.empty() || shared_->pending_jobs == 0;
        }))
      return false;
  }
}

}  // namespace platform
