// Scenes: a registry of scene names to builders, the active scene, the
// persistent objects kept across loads, and scene loading (deferred to the
// end of the frame, or asynchronous with a done flag and completion
// callbacks).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/task.h"

namespace platform {

class Engine;
class EngineCore;

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  GameObject* FindRoot(std::string_view name) const;

 private:
  friend class EngineCore;
  friend class GameObject;
  friend class Lifecycle;
  friend class SceneManager;

  void AddRoot(std::unique_ptr<GameObject> object);
  std::unique_ptr<GameObject> TakeRoot(GameObject* object);

  std::string name_;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

// The progress of an asynchronous scene load.
class AsyncOperation {
 public:
  bool isDone() const { return done_; }
  float progress() const { return done_ ? 1.0f : 0.0f; }
  // False when the scene could not be loaded (unknown name).
  bool succeeded() const { return succeeded_; }
  // Runs when the load completes; at once if it already has.
  void OnCompleted(std::function<void(AsyncOperation&)> callback);

 private:
  friend class SceneManager;
  void Complete(bool succeeded);

  bool done_ = false;
  bool succeeded_ = false;
  std::vector<std::function<void(AsyncOperation&)>> callbacks_;
};

// A frame-task wait for a scene load: co_await WaitForLoad(operation).
inline WaitUntil WaitForLoad(std::shared_ptr<AsyncOperation> operation) {
  return WaitUntil{[operation] { return operation->isDone(); }};
}

using SceneBuilder = std::function<void(Engine&)>;

class SceneManager {
 public:
  explicit SceneManager(EngineCore& core);
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // Scene names are exact and case-sensitive; several names may share a
  // builder.
  void Register(std::string name, SceneBuilder builder);
  bool Has(std::string_view name) const { return builders_.find(name) != builders_.end(); }

  // Replaces the current scene at the end of the current frame.
  void LoadScene(std::string name);
  // Replaces it at the end of the next frame; the operation is done then.
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string name);
  // Replaces it right now. For start-up and tests, outside of a frame.
  void LoadSceneNow(const std::string& name);

  const std::string& activeSceneName() const { return active_->name(); }
  Scene& activeScene() { return *active_; }
  Scene& persistentScene() { return persistent_; }
  // Keeps the object's root across scene loads.
  void MarkPersistent(GameObject* object);
  bool IsPersistent(const GameObject* object) const;

  // First component of a kind on an active object: the active scene first,
  // then the persistent objects.
  template <class T>
  T* FindFirst(bool include_inactive = false) const {
    for (const Scene* s : {static_cast<const Scene*>(active_.get()), &persistent_})
      for (const auto& root : s->roots())
        if (T* t = root->GetComponentInChildren<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindAll(bool include_inactive = false) const {
    std::vector<T*> out;
    for (const Scene* s : {static_cast<const Scene*>(active_.get()), &persistent_})
      for (const auto& root : s->roots())
        for (T* t : root->GetComponentsInChildren<T>(include_inactive)) out.push_back(t);
    return out;
  }

  // FindAll for kinds that take a role, several at once, into lists the
  // caller keeps (see GameObject::CollectByRole).
  template <class... Ts>
  void CollectByRole(std::vector<Ts*>&... out) const {
    for (const Scene* s : {static_cast<const Scene*>(active_.get()), &persistent_})
      for (const auto& root : s->roots()) root->CollectByRole(out...);
  }

  // Runs at each load once the old scene's objects are gone, before the new
  // scene is built (the engine resets the scene's render settings there).
  void set_on_scene_cleared(std::function<void()> hook) { on_scene_cleared_ = std::move(hook); }

  // Engine frame point: applies the loads that are due.
  void ProcessLoads(int64_t frame);
  // Destroys the active scene's objects and the persistent ones.
  void UnloadAll();
  size_t loadsCompleted() const { return loads_completed_; }

 private:
  struct Request {
    std::string name;
    std::shared_ptr<AsyncOperation> operation;
    int64_t due_frame;
  };
  void Switch(const Request& request);

  EngineCore& core_;
  std::function<void()> on_scene_cleared_;
  std::map<std::string, SceneBuilder, std::less<>> builders_;
  std::unique_ptr<Scene> active_;
  Scene persistent_{"DontDestroyOnLoad"};
  std::deque<Request> requests_;
  size_t loads_completed_ = 0;
};

}  // namespace platform
