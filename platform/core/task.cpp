/*
 * Runs coroutine tasks across frames. A wait hands its coroutine to the scheduler found through
 * the promise's root, and the frame points later resume it. An awaited task shares the root of the
 * awaiting one, so a waiter's handle may be an inner coroutine while the root holds the outermost.
 * When the outermost task has ended, or was killed while running, Finish logs any error and has
 * the owner release it.
 */
#include "platform/core/task.h"

#include <optional>
#include <typeinfo>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/frame_clock.h"
#include "platform/core/log.h"
#include "platform/core/type_name.h"

namespace platform {

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
  // The coroutine stays suspended at its end, so its error can still be read. Control passes
  // straight to the awaiting task, or back to the caller of resume() when there is none.
  auto next = h.promise().continuation;
  return next ? next : std::noop_coroutine();
}

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, {});
  }
  return *this;
}

void Task::Reset() {
  if (handle_) handle_.destroy();
  handle_ = {};
}

std::coroutine_handle<> Task::await_suspend(Handle parent) noexcept {
  // The root must be set before the inner task runs, since its first wait reads the scheduler from
  // it.
  handle_.promise().root = parent.promise().root;
  handle_.promise().continuation = parent;
  return handle_;
}

void Task::await_resume() const {
  // An error of the inner task surfaces in the awaiting one, at its co_await.
  if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
}

void TaskHandle::Stop() {
  // root_ may dangle once the task is gone, so life_ is tested before it is touched.
  if (!life_.expired() && root_->owner) root_->owner->StopTask(root_);
}

void NextFrame::await_suspend(Task::Handle h) const {
  h.promise().root->scheduler->AddNextFrame(h);
}

void EndOfFrame::await_suspend(Task::Handle h) const {
  h.promise().root->scheduler->AddEndOfFrame(h);
}

void WaitForSeconds::await_suspend(Task::Handle h) const {
  h.promise().root->scheduler->AddTimer(h, seconds);
}

void WaitUntil::await_suspend(Task::Handle h) {
  h.promise().root->scheduler->AddCondition(h, std::move(condition));
}

TaskScheduler::Waiter TaskScheduler::MakeWaiter(Task::Handle h) const {
  TaskRoot* root = h.promise().root;
  return Waiter{h, root, root->life, clock_.frameCount(), {}};
}

void TaskScheduler::AddNextFrame(Task::Handle h) { frame_waiters_.push_back(MakeWaiter(h)); }

void TaskScheduler::AddEndOfFrame(Task::Handle h) {
  end_of_frame_waiters_.push_back(MakeWaiter(h));
}

void TaskScheduler::AddTimer(Task::Handle h, float seconds) {
  // Asked at 2.0 s for 1.5 s, the timer is due at 3.5 s. The sequence number makes timers with
  // equal due times resume in the order they were asked for.
  timers_.push(Timer{clock_.time() + seconds, timer_seq_++, MakeWaiter(h)});
}

void TaskScheduler::AddCondition(Task::Handle h, std::function<bool()> condition) {
  Waiter w = MakeWaiter(h);
  w.condition = std::move(condition);
  frame_waiters_.push_back(std::move(w));
}

size_t TaskScheduler::waiting() const {
  return frame_waiters_.size() + end_of_frame_waiters_.size() + timers_.size();
}

void TaskScheduler::Launch(TaskRoot* root) {
  root->task.handle().promise().root = root;
  ++root->running;
  root->task.handle().resume();
  --root->running;
  // The coroutine frame must not be released while it executes, so finishing waits until the count
  // is back at 0.
  if (root->running == 0 && (root->task.done() || root->killed)) Finish(root);
}

void TaskScheduler::Resume(const Waiter& w) {
  // The weak life is tested first, because root and handle may point to a destroyed task.
  if (w.life.expired()) return;
  TaskRoot* root = w.root;
  ++root->running;
  w.handle.resume();
  --root->running;
  if (root->running == 0 && (root->task.done() || root->killed)) Finish(root);
}

void TaskScheduler::Finish(TaskRoot* root) {
  if (root->task.done()) {
    // A task killed before its end is not done and logs nothing.
    if (auto error = root->task.handle().promise().error) {
      // Named by its owner: the log of a failing task says whose it was.
      std::string task = "Frame task of " + TypeName(typeid(*root->owner)) + " on \"" +
                         root->owner->gameObject().name() + "\" failed";
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        log_.Exception(task + ": " + e.what());
      } catch (...) {
        log_.Exception(task + " with an unknown error");
      }
    }
  }
  root->owner->ReleaseTask(root);
}

void TaskScheduler::RunFrameWaits() {
  const int64_t frame = clock_.frameCount();
  std::vector<Waiter> current;
  // Swapping the list out lets resumed tasks add new waits, which are then left for the next pass.
  current.swap(frame_waiters_);
  for (size_t i = 0; i < current.size(); ++i) {
    Waiter& w = current[i];
    if (w.life.expired()) continue;
    // A wait asked for in frame 7 is ready in frame 8 at the earliest, and its condition is not
    // called before then.
    bool ready = w.frame < frame && (!w.condition || w.condition());
    if (w.life.expired()) continue;  // the condition may have ended the task's owner
    if (!ready) {
      frame_waiters_.push_back(std::move(w));
      continue;
    }
    Resume(w);
  }
  // Timers that are due; a timer asked for in this frame waits for the next.
  std::vector<Timer> asked_this_frame;
  while (!timers_.empty() && timers_.top().due <= clock_.time() + 1e-9) {
    Timer t = timers_.top();
    timers_.pop();
    // Setting these aside keeps a task that loops on WaitForSeconds(0) from being resumed
    // endlessly within one frame.
    if (t.waiter.frame >= frame) {
      asked_this_frame.push_back(std::move(t));
      continue;
    }
    Resume(t.waiter);
  }
  for (Timer& t : asked_this_frame) timers_.push(std::move(t));
}

void TaskScheduler::RunEndOfFrameWaits() {
  std::vector<Waiter> current;
  // A task that asks for the end of frame again lands in the fresh list and runs at the next call.
  current.swap(end_of_frame_waiters_);
  for (const Waiter& w : current) Resume(w);
}

Task InvokeAfter(std::function<void()> action, float seconds) {
  co_await WaitForSeconds{seconds};
  action();
}

Task Guarded(Task body, std::function<void(std::string)> on_failure) {
  std::optional<std::string> failure;
  try {
    co_await body;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "an unknown error";
  }
  // The callback runs after the handlers have closed, so an exception it throws is not caught here
  // and reaches the awaiting task.
  if (failure && on_failure) on_failure(std::move(*failure));
}

}  // namespace platform
