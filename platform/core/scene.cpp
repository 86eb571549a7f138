/*
 * Queues scene loads and applies them at a frame point, where Switch destroys the active scene's
 * roots, puts an empty scene in place and runs the registered builder to fill it. A scene owns its
 * root objects, and marking an object persistent moves its root into a scene that Switch does not
 * unload. A load made with LoadSceneAsync reports its end through the AsyncOperation.
 */
#include "platform/core/scene.h"

#include <cstdio>

#include "platform/core/engine_core.h"

namespace platform {

GameObject* Scene::FindRoot(std::string_view name) const {
  for (const auto& r : roots_)
    if (r->name() == name) return r.get();
  return nullptr;
}

void Scene::AddRoot(std::unique_ptr<GameObject> object) {
  object->parent_ = nullptr;
  object->scene_ = this;
  roots_.push_back(std::move(object));
}

std::unique_ptr<GameObject> Scene::TakeRoot(GameObject* object) {
  for (auto it = roots_.begin(); it != roots_.end(); ++it) {
    if (it->get() == object) {
      // Ownership is moved out first, because erasing a filled slot would destroy the object.
      std::unique_ptr<GameObject> owned = std::move(*it);
      roots_.erase(it);
      owned->scene_ = nullptr;
      return owned;
    }
  }
  return nullptr;
}

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
  if (done_) {
    callback(*this);
    return;
  }
  callbacks_.push_back(std::move(callback));
}

void AsyncOperation::Complete(bool succeeded) {
  done_ = true;
  succeeded_ = succeeded;
  // With done_ already set and the list moved out, a callback that registers another one has it
  // run at once instead of growing the list being walked.
  auto callbacks = std::move(callbacks_);
  callbacks_.clear();
  for (auto& cb : callbacks) cb(*this);
}

SceneManager::SceneManager(EngineCore& core)
    : core_(core), active_(std::make_unique<Scene>("")) {}

void SceneManager::Register(std::string name, SceneBuilder builder) {
  builders_[std::move(name)] = std::move(builder);
}

void SceneManager::LoadScene(std::string name) {
  // Outside a frame the load happens at the end of the next frame.
  int64_t frame = core_.time().frameCount() + (core_.inFrame() ? 0 : 1);
  requests_.push_back({std::move(name), nullptr, frame});
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string name) {
  auto op = std::make_shared<AsyncOperation>();
  // Asked in frame 10, this is due in frame 11, while LoadScene called inside frame 10 is due in
  // frame 10.
  requests_.push_back({std::move(name), op, core_.time().frameCount() + 1});
  return op;
}

void SceneManager::LoadSceneNow(const std::string& name) { Switch({name, nullptr, 0}); }

void SceneManager::ProcessLoads(int64_t frame) {
  // Only the front is tested, so loads are applied in the order they were asked for. A request
  // added during Switch is handled in this same pass if its due frame is not past `frame`.
  while (!requests_.empty() && requests_.front().due_frame <= frame) {
    Request r = std::move(requests_.front());
    requests_.pop_front();
    Switch(r);
  }
}

void SceneManager::Switch(const Request& request) {
  auto it = builders_.find(request.name);
  // An unknown name is refused before anything is unloaded, so the active scene stays as it was.
  if (it == builders_.end()) {
    core_.log().Error("Scene \"" + request.name +
                        "\" cannot be loaded: it is not in the table of scenes");
    if (request.operation) request.operation->Complete(false);
    return;
  }
  // Unload: every object that is not kept across loads.
  while (!active_->roots_.empty()) core_.lifecycle().DestroyNow(active_->roots_.back().get());
  active_ = std::make_unique<Scene>(request.name);
  if (on_scene_cleared_) on_scene_cleared_();
  char when[64];
  std::snprintf(when, sizeof when, " (frame %lld, %.3f s)",
                static_cast<long long>(core_.time().frameCount()), core_.time().time());
  core_.log().Info("Scene \"" + request.name + "\" loaded" + when);
  core_.lifecycle().BeginBuild();
  try {
    it->second(core_.engine());
  } catch (const std::exception& e) {
    core_.log().Exception("Building scene \"" + request.name + "\" failed: " + e.what());
  }
  core_.lifecycle().EndBuild();
  ++loads_completed_;
  if (request.operation) request.operation->Complete(true);
}

void SceneManager::MarkPersistent(GameObject* object) {
  GameObject* root = object->root();
  // A root that is already persistent, or that belongs to no scene, is left where it is.
  if (root->scene_ == &persistent_ || !root->scene_) return;
  if (auto owned = root->scene_->TakeRoot(root)) persistent_.AddRoot(std::move(owned));
}

bool SceneManager::IsPersistent(const GameObject* object) const {
  return object->scene() == &persistent_;
}

void SceneManager::UnloadAll() {
  while (!active_->roots_.empty()) core_.lifecycle().DestroyNow(active_->roots_.back().get());
  // Both loops rely on DestroyNow taking the root out of roots_.
  while (!persistent_.roots_.empty())
    core_.lifecycle().DestroyNow(persistent_.roots_.back().get());
}

}  // namespace platform
