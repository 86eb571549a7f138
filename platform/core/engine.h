// Engine: the one explicit context through which components reach the
// platform's services, and the frame loop that drives them.
//
// One frame (Step), in order:
//   1. clock and input advance (kInput hooks run first: window events)
//   2. web requests move on, UI pointer events, then kPreUpdate hooks
//   3. Start of components that have not started
//   4. fixed steps: FixedUpdate, then kFixedStep hooks (physics)
//   5. Update
//   6. frame tasks: NextFrame, WaitForSeconds, WaitUntil; then animators
//   7. LateUpdate, tweens, then kPostUpdate hooks
//   8. the immediate-mode GUI frame, kRender hooks, then the renderer draws
//   9. frame tasks: EndOfFrame
//  10. queued destroys take effect
//  11. scene loads that are due
//  12. kEndOfFrame hooks; stored preferences are flushed
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/animation_system.h"
#include "platform/core/device.h"
#include "platform/core/files.h"
#include "platform/core/frame_clock.h"
#include "platform/core/input.h"
#include "platform/core/lifecycle.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/settings.h"
#include "platform/core/task.h"
#include "platform/net/web_client.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/ui_system.h"

namespace platform {

class AudioSystem;
class PhysicsWorld;
class Template;

struct EngineOptions {
  std::filesystem::path data_dir;
  std::filesystem::path streaming_assets_dir;
  Settings settings;
  FrameClock::Mode clock = FrameClock::Mode::kVirtual;
  bool log_to_stderr = true;
};

enum class FrameStage { kInput, kPreUpdate, kFixedStep, kPostUpdate, kRender, kEndOfFrame };

class Engine {
 public:
  explicit Engine(EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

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
  PreferenceStore& preferences() { return *preferences_; }
  SceneManager& scenes() { return scenes_; }
  TaskScheduler& tasks() { return scheduler_; }
  Lifecycle& lifecycle() { return lifecycle_; }
  UiSystem& ui() { return ui_; }
  TweenManager& tweens() { return tweens_; }
  ImmediateGui& gui() { return gui_; }
  WebClient& web() { return *web_; }
  Renderer& renderer() { return *renderer_; }
  // Made on first use; stepped at every fixed step.
  PhysicsWorld& physics();
  // Made on first use: opens the sound device (or a silent stand-in).
  AudioSystem& audio();
  AnimationSystem& animation() { return animation_; }
  void SetRenderer(std::unique_ptr<Renderer> renderer);
  // The active scene's sky, fog and ambient light; each load starts afresh.
  RenderSettings& renderSettings() { return render_settings_; }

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

  // One frame, as listed above.
  void Step();
  // Steps until `seconds` of unscaled time have passed or the app quits.
  void RunFor(double seconds);
  void RunFrames(int frames);
  bool inFrame() const { return in_frame_; }
  bool quitRequested() const { return application_.quitRequested(); }
  // OnAppQuit hooks, final flush, and every object destroyed. Runs once.
  void Shutdown();

  int AddFrameHook(FrameStage stage, std::function<void()> hook);
  void RemoveFrameHook(int id);

 private:
  struct Hook {
    int id;
    FrameStage stage;
    std::function<void()> fn;
  };
  void RunHooks(FrameStage stage);
  std::unique_ptr<GameObject> CloneTree(const GameObject& original, CloneScope& scope);

  Logger log_;
  Settings settings_;
  FrameClock clock_;
  Input input_;
  Screen screen_;
  Application application_;
  DataFolder data_;
  StreamingAssets streaming_assets_;
  SystemInfo system_;
  std::unique_ptr<PreferenceStore> preferences_;
  std::unique_ptr<WebClient> web_;
  std::unique_ptr<Renderer> renderer_;
  RenderSettings render_settings_;
  // Before the scenes, so that it outlives every collider and body.
  std::unique_ptr<PhysicsWorld> physics_;
  bool physics_hooked_ = false;
  std::unique_ptr<AudioSystem> audio_;
  AnimationSystem animation_;
  Lifecycle lifecycle_;
  TaskScheduler scheduler_;
  SceneManager scenes_;
  UiSystem ui_;
  TweenManager tweens_;
  ImmediateGui gui_;
  std::vector<Hook> hooks_;
  int next_hook_id_ = 1;
  bool in_frame_ = false;
  bool shut_down_ = false;
};

}  // namespace platform
