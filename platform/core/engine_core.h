// EngineCore: the ground floor of the engine. It owns the scene objects and
// their scenes, the lifecycle and the frame tasks, and the clock, input,
// screen, files, settings and log that every layer may use. It includes no
// service: the services (UI, rendering, web requests, physics, sound, ...)
// sit above it, and `Engine` (platform/engine/engine.h) composes them on top
// of this core. Code below the engine reaches a service by type through
// `services()`; code above it uses the engine's named accessors.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/background_gate.h"
#include "platform/core/device.h"
#include "platform/core/files.h"
#include "platform/core/frame_clock.h"
#include "platform/core/input.h"
#include "platform/core/lifecycle.h"
#include "platform/core/log.h"
#include "platform/core/main_thread.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/core/settings.h"
#include "platform/core/task.h"

namespace platform {

class Engine;
class Template;

struct EngineOptions {
  std::filesystem::path data_dir;
  std::filesystem::path streaming_assets_dir;
  Settings settings;
  FrameClock::Mode clock = FrameClock::Mode::kVirtual;
  bool log_to_stderr = true;
};

class EngineCore {
 public:
  EngineCore(const EngineCore&) = delete;
  EngineCore& operator=(const EngineCore&) = delete;

  Logger& log() { return log_; }
  const Settings& settings() const { return settings_; }
  Settings& settings() { return settings_; }
  const SystemInfo& system() const { return system_; }
  FrameClock& time() { return clock_; }
  Input& input() { return input_; }
  Screen& screen() { return screen_; }
  Application& application() { return application_; }
  DataFolder& data() { return data_; }
  StreamingAssets& streamingAssets() { return streaming_assets_; }
  SceneManager& scenes() { return scenes_; }
  TaskScheduler& tasks() { return scheduler_; }
  Lifecycle& lifecycle() { return lifecycle_; }
  Services& services() { return services_; }
  // Where worker threads hand their results to the main thread; drained
  // once per frame by the engine.
  MainThreadQueue& mainThread() { return main_thread_; }
  // Closed while a frame is drawn on the CPU; long background work pauses
  // at its checkpoints meanwhile.
  BackgroundGate& backgroundGate() { return background_gate_; }
  template <class S>
  S& service() {
    return services_.Get<S>();
  }
  // The whole engine this core belongs to, for the code above it (scene
  // builders, the app's components).
  Engine& engine() { return owner_; }

  // A new, empty object: under `parent`, or a root of the active scene.
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // A detached object tree for a template; its components never run.
  std::unique_ptr<GameObject> CreatePrototype(std::string name);
  // A copy of `original` (a template's tree or a live object) under
  // `parent`, keeping its local transform, or as a root at its place.
  GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
  GameObject* Instantiate(const Template& original, GameObject* parent = nullptr);
  // Takes effect at the end of the frame.
  void Destroy(GameObject* object) { lifecycle_.QueueDestroy(object); }
  void Destroy(Component* component) { lifecycle_.QueueDestroy(component); }
  void DontDestroyOnLoad(GameObject* object) { scenes_.MarkPersistent(object); }

  bool inFrame() const { return in_frame_; }
  bool quitRequested() const { return application_.quitRequested(); }

 protected:
  EngineCore(Engine& owner, EngineOptions& options);
  ~EngineCore();
  void set_in_frame(bool in_frame) { in_frame_ = in_frame; }

 private:
  std::unique_ptr<GameObject> CloneTree(const GameObject& original, CloneScope& scope);

  Engine& owner_;
  Logger log_;
  Settings settings_;
  FrameClock clock_;
  Input input_;
  Screen screen_;
  Application application_;
  DataFolder data_;
  StreamingAssets streaming_assets_;
  SystemInfo system_;
  Services services_;
  MainThreadQueue main_thread_;
  BackgroundGate background_gate_;
  Lifecycle lifecycle_;
  TaskScheduler scheduler_;
  SceneManager scenes_;
  bool in_frame_ = false;
};

}  // namespace platform
