/*
 * Connects a component to the engine through its object and owns the frame tasks it starts. Each
 * task sits in a TaskRoot in tasks_, and the root's index names its slot, so a release needs no
 * search. A running root is only marked as killed, because destroying it would free the coroutine
 * that is still executing.
 */
#include "platform/core/component.h"

#include "platform/core/engine_core.h"
#include "platform/core/game_object.h"

namespace platform {

Component::~Component() = default;

Transform& Component::transform() const { return game_object_->transform(); }

Engine& Component::engine() const { return game_object_->engine(); }

EngineCore& Component::core() const { return game_object_->core(); }

bool Component::destroyPending() const {
  return destroy_queued_ || game_object_->destroyPending();
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  core().lifecycle().RefreshComponent(this);
}

TaskHandle Component::StartTask(Task task) {
  if (!task.valid() || destroyed_) return {};
  auto root = std::make_unique<TaskRoot>();
  root->task = std::move(task);
  root->owner = this;
  root->scheduler = &core().tasks();
  root->index = tasks_.size();
  TaskRoot* raw = root.get();
  // The list owns the root before Launch, so ReleaseTask can already find it by its index.
  tasks_.push_back(std::move(root));
  TaskHandle handle(raw);
  raw->scheduler->Launch(raw);
  return handle;
}

void Component::StopTask(TaskRoot* root) {
  if (root->running > 0) {
    root->killed = true;  // destroyed as soon as it is off the stack
    return;
  }
  ReleaseTask(root);
}

void Component::StopAllTasks() {
  // Take the list first: destroying a coroutine runs its scope guards,
  // which may start new tasks.
  std::vector<std::unique_ptr<TaskRoot>> tasks;
  tasks.swap(tasks_);
  for (auto& root : tasks) {
    if (root->running > 0) {
      root->killed = true;
      // A running root goes back into the emptied list, and its index has to follow it to the new
      // slot.
      root->index = tasks_.size();
      tasks_.push_back(std::move(root));
    }
  }
  tasks.clear();
}

void Component::ReleaseTask(TaskRoot* root) {
  size_t i = root->index;
  if (i >= tasks_.size() || tasks_[i].get() != root) return;
  // Held in a local so that the coroutine is destroyed on return, once the list is consistent
  // again.
  std::unique_ptr<TaskRoot> owned = std::move(tasks_[i]);
  if (i + 1 != tasks_.size()) {
    // The last root fills the gap: with four tasks, releasing slot 1 moves the root of slot 3
    // there and sets its index to 1.
    tasks_[i] = std::move(tasks_.back());
    tasks_[i]->index = i;
  }
  tasks_.pop_back();
}

TaskHandle Component::Invoke(std::function<void()> action, float seconds) {
  return StartTask(InvokeAfter(std::move(action), seconds));
}

void Component::FixedUpdate() {
  core().lifecycle().DropFromList(this, &Component::fixed_update_slot_);
}

void Component::Update() { core().lifecycle().DropFromList(this, &Component::update_slot_); }

void Component::LateUpdate() {
  core().lifecycle().DropFromList(this, &Component::late_update_slot_);
}

}  // namespace platform
