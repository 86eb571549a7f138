// Engine: the one explicit context through which components reach the
// platform's services, and the frame loop that drives them. It is the
// ground floor (EngineCore: objects, scenes, lifecycle, tasks, clock, input,
// files, settings, log) with the services composed on top. The services are
// only declared here: include a service's own header to use it, so a change
// to one service recompiles only its users.
//
// One frame (Step), in order:
//   1. clock and input advance (kInput hooks run first: window events)
//   2. web requests move on, worker completions run (MainThreadQueue), UI
//      pointer events, then kPreUpdate hooks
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

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/engine_core.h"

namespace platform {

class AnimationSystem;
class AudioSystem;
class ImmediateGui;
class MediaServices;
class PhysicsWorld;
class PreferenceStore;
class Renderer;
class SocialPlatform;
class TweenManager;
class UiSystem;
class WebClient;
class WebViewSystem;
struct RenderSettings;

enum class FrameStage { kInput, kPreUpdate, kFixedStep, kPostUpdate, kRender, kEndOfFrame };

class Engine final : public EngineCore {
 public:
  explicit Engine(EngineOptions options);
  ~Engine();

  PreferenceStore& preferences() { return *preferences_; }
  UiSystem& ui() { return *ui_; }
  TweenManager& tweens() { return *tweens_; }
  ImmediateGui& gui() { return *gui_; }
  WebClient& web() { return *web_; }
  Renderer& renderer() { return *renderer_; }
  // Made on first use; stepped at every fixed step.
  PhysicsWorld& physics();
  // Made on first use: opens the sound device (or a silent stand-in).
  AudioSystem& audio();
  AnimationSystem& animation() { return *animation_; }
  // Made on first use: recorders, share sheet, gallery, media workers.
  MediaServices& media();
  // The game-services platform; made on first use. Its completions are
  // delivered at the start of a later frame.
  SocialPlatform& social();
  // Made on first use: the in-app web views' browser engine, moved on
  // once per frame (a kPreUpdate hook).
  WebViewSystem& webViews();
  // Null puts the renderer that draws nothing back.
  void SetRenderer(std::unique_ptr<Renderer> renderer);
  // The active scene's sky, fog and ambient light; each load starts afresh.
  RenderSettings& renderSettings() { return *render_settings_; }

  // One frame, as listed above.
  void Step();
  // Steps until `seconds` of unscaled time have passed or the app quits.
  void RunFor(double seconds);
  void RunFrames(int frames);
  // OnAppQuit hooks, final flush, and every object destroyed; background
  // jobs (a video being finished) get up to kQuitWaitSeconds. Runs once.
  void Shutdown();
  static constexpr double kQuitWaitSeconds = 30;

  int AddFrameHook(FrameStage stage, std::function<void()> hook);
  void RemoveFrameHook(int id);

 private:
  struct Hook {
    int id;
    FrameStage stage;
    std::function<void()> fn;
  };
  void RunHooks(FrameStage stage);
  void ProvideServices();

  std::unique_ptr<PreferenceStore> preferences_;
  std::unique_ptr<WebClient> web_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<RenderSettings> render_settings_;
  std::unique_ptr<PhysicsWorld> physics_;
  bool physics_hooked_ = false;
  std::unique_ptr<AudioSystem> audio_;
  std::unique_ptr<MediaServices> media_;
  std::unique_ptr<SocialPlatform> social_;
  std::unique_ptr<WebViewSystem> web_views_;
  std::unique_ptr<AnimationSystem> animation_;
  std::unique_ptr<UiSystem> ui_;
  std::unique_ptr<TweenManager> tweens_;
  std::unique_ptr<ImmediateGui> gui_;
  std::vector<Hook> hooks_;
  int next_hook_id_ = 1;
  bool shut_down_ = false;
};

}  // namespace platform
