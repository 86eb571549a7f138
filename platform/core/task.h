// Frame tasks: C++20 coroutines that run across frames.
//
//   Task Blink(WeakRef<GameObject> target) {     // parameters by value
//     co_await WaitForSeconds(1.5f);
//     co_await EndOfFrame();
//     if (target) target->SetActive(false);
//   }
//   component->StartTask(Blink(obj));
//
// A task started with Component::StartTask runs at once up to its first
// wait, belongs to that component, and is destroyed (never resumed) when the
// component or its object is destroyed or when the owner stops its tasks.
// Clean-up that must run on such a kill belongs in a scope guard. A task may
// await another Task; the inner one runs as part of the outer one.
//
// Waits are resumed by the TaskScheduler at fixed points of the frame:
// NextFrame, WaitForSeconds and WaitUntil after the per-frame updates of the
// next (or a later) frame, EndOfFrame at the end of the frame it was asked in.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Component;
class FrameClock;
class Logger;
class TaskScheduler;
struct TaskRoot;

class [[nodiscard]] Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    TaskRoot* root = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  Handle handle() const { return handle_; }

  // Awaiting a task runs it inside the awaiting one.
  bool await_ready() const noexcept { return done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const;

 private:
  void Reset();
  Handle handle_;
};

// A started task: owned by its component, killed with it.
struct TaskRoot {
  Task task;
  Component* owner = nullptr;
  TaskScheduler* scheduler = nullptr;
  std::shared_ptr<char> life = std::make_shared<char>(0);
  size_t index = 0;      // position in the owner's task list
  int running = 0;       // > 0 while the coroutine executes on the stack
  bool killed = false;   // stop requested while running
};

// What StartTask returns: lets the caller see whether the task still runs and
// stop it.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(TaskRoot* root) : root_(root), life_(root ? root->life : nullptr) {}
  bool running() const { return !life_.expired(); }
  void Stop();

 private:
  TaskRoot* root_ = nullptr;
  std::weak_ptr<char> life_;
};

// --- Awaitables -----------------------------------------------------------

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};

// Scaled game time, as the frame clock counts it.
struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};

// Checked once per frame from the next frame on; resumes when true.
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h);
  void await_resume() const noexcept {}
};

class TaskScheduler {
 public:
  TaskScheduler(const FrameClock& clock, Logger& log) : clock_(clock), log_(log) {}
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  // Takes the root, runs it up to its first wait.
  void Launch(TaskRoot* root);
  // Frame points.
  void RunFrameWaits();
  void RunEndOfFrameWaits();

  void AddNextFrame(Task::Handle h);
  void AddEndOfFrame(Task::Handle h);
  void AddTimer(Task::Handle h, float seconds);
  void AddCondition(Task::Handle h, std::function<bool()> condition);

  size_t waiting() const;

 private:
  struct Waiter {
    std::coroutine_handle<> handle;
    TaskRoot* root;
    std::weak_ptr<char> life;
    int64_t frame;
    std::function<bool()> condition;
  };
  struct Timer {
    double due;
    uint64_t seq;
    Waiter waiter;
    bool operator>(const Timer& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  Waiter MakeWaiter(Task::Handle h) const;
  void Resume(const Waiter& w);
  void Finish(TaskRoot* root);

  const FrameClock& clock_;
  Logger& log_;
  std::vector<Waiter> frame_waiters_;
  std::vector<Waiter> end_of_frame_waiters_;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers_;
  uint64_t timer_seq_ = 0;
};

// Runs `action` once after `seconds` of game time (a delayed call).
Task InvokeAfter(std::function<void()> action, float seconds);

// Runs `body` as part of the awaiting task. An exception that escapes it
// (out of memory in a parse, a fault in a callback) goes to `on_failure` as
// its text, and the task goes on after the co_await, instead of ending with
// only a log line. For tasks that owe their caller an answer:
//
//   Task SignIn(...) { return Guarded(SignInSteps(...), [fail](std::string e) { fail(e); }); }
Task Guarded(Task body, std::function<void(std::string)> on_failure);

}  // namespace platform
