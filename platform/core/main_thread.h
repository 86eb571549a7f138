// MainThreadQueue: how work done on other threads comes back to the main
// thread. Workers post completions from any thread; the engine runs them at
// one fixed point of the frame (after the web requests, before the UI's
// pointer events), in the order their jobs began (a plain post counts from
// when it was posted) rather than the order the workers happened to finish
// in. A completion that reaches a component holds a WeakRef to it and does
// nothing once the component is gone.
//
// A job with an end — finishing a video, saving into the gallery, decoding a
// thumbnail — is begun on the main thread and completed by its worker:
//
//   MainThreadQueue::Job job = engine.mainThread().BeginJob();
//   workers.Run([job, path] { auto t = Decode(path); job.Complete([t] { Show(t); }); });
//
// On the virtual clock the next drain waits until every job begun before it
// has ended, so a driven run or a test sees each result in the frame after
// its job began, however fast the machine is. On real time nothing waits.
// A job whose last copy is dropped without Complete ends with nothing to
// run, so a worker that fails cannot stall the frame loop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class FrameClock;
class Logger;

class MainThreadQueue {
  struct Shared;
  struct JobState;

 public:
  // Copies share one job; it ends once, at Complete or when the last copy goes.
  class Job {
   public:
    Job() = default;
    // Any thread. The first call ends the job; later calls do nothing.
    void Complete(std::function<void()> completion) const;
    bool valid() const { return static_cast<bool>(state_); }

   private:
    friend class MainThreadQueue;
    explicit Job(std::shared_ptr<JobState> state) : state_(std::move(state)) {}
    std::shared_ptr<JobState> state_;
  };

  MainThreadQueue(const FrameClock& clock, Logger& log);
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Main thread.
  Job BeginJob();
  // Any thread: runs `completion` at the next drain.
  void Post(std::function<void()> completion);

  // Engine frame point: on the virtual clock first waits for the jobs begun
  // so far (at most `kVirtualWaitLimit` seconds, then logs and goes on), then
  // runs what has been posted. Completions posted meanwhile wait for the
  // next drain.
  void Drain();
  // At quit: drains until no job is left and nothing is posted, or until
  // `seconds` have passed. Returns true when everything ended.
  bool DrainUntilIdle(double seconds);

  size_t pendingJobs() const;
  static constexpr double kVirtualWaitLimit = 60;

 private:
  bool WaitForJobs(double seconds);
  void RunPosted();

  const FrameClock& clock_;
  Logger& log_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace platform
