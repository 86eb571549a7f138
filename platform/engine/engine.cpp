/*
 * Owns the services and moves them on frame by frame. The constructor builds those every run has;
 * physics, audio, media, social and web views appear on first request, and all of these but audio
 * then add a frame hook for their regular work. Step calls the services and hooks in a fixed order
 * that components rely on. Shutdown takes things down in an order of its own, after which Step
 * does nothing.
 */
#include "platform/engine/engine.h"

#include <algorithm>

#include "platform/animation/animation_system.h"
#include "platform/audio/audio_system.h"
#include "platform/core/scope_guard.h"
#include "platform/engine/picture_renderer.h"
#include "platform/media/media_services.h"
#include "platform/net/web_client.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/social/local_game_services.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/ui_system.h"
#include "platform/webview/web_view_system.h"

namespace platform {

// EngineCore is the base, so data(), log() and settings() are ready for the members built here.
// Members are built in the order the header declares them: while UiSystem is constructed, tweens_,
// gui_ and the hook list do not exist yet, so its constructor must not reach for them.
Engine::Engine(EngineOptions options)
    : EngineCore(*this, options),
      preferences_(std::make_unique<PreferenceStore>(data().root(), log())),
      web_(std::make_unique<WebClient>(WebLimits::FromSettings(settings()), log(), streamingAssets(),
                                       data())),
      renderer_(std::make_unique<NullRenderer>()),
      render_settings_(std::make_unique<RenderSettings>()),
      animation_(std::make_unique<AnimationSystem>()),
      ui_(std::make_unique<UiSystem>(*this)),
      tweens_(std::make_unique<TweenManager>()),
      gui_(std::make_unique<ImmediateGui>(*this)) {
  ProvideServices();
  // Each scene starts with the default sky, fog and ambient light.
  scenes().set_on_scene_cleared([this] { *render_settings_ = RenderSettings(); });
}

Engine::~Engine() { Shutdown(); }

// Services registered by reference must keep their address for the engine's life. That is why a
// cleared scene assigns new values into *render_settings_ instead of replacing the object.
void Engine::ProvideServices() {
  Services& s = services();
  s.Provide<PreferenceStore>(*preferences_);
  s.Provide<WebClient>(*web_);
  s.Provide<RenderSettings>(*render_settings_);
  s.Provide<AnimationSystem>(*animation_);
  s.Provide<UiSystem>(*ui_);
  s.Provide<TweenManager>(*tweens_);
  s.Provide<ImmediateGui>(*gui_);
  // The renderer can be replaced, physics and sound are made on first use:
  // these are looked up anew each time.
  s.ProvideOnDemand<Renderer>(this, [](void* e) -> void* {
    // The callback captures nothing and gets the engine back as a void pointer, so the cast must
    // name the type of the `this` registered with it.
    return &static_cast<Engine*>(e)->renderer();
  });
  s.ProvideOnDemand<PhysicsWorld>(this, [](void* e) -> void* {
    return &static_cast<Engine*>(e)->physics();
  });
  s.ProvideOnDemand<AudioSystem>(this, [](void* e) -> void* {
    return &static_cast<Engine*>(e)->audio();
  });
  s.ProvideOnDemand<MediaServices>(this, [](void* e) -> void* {
    return &static_cast<Engine*>(e)->media();
  });
  s.ProvideOnDemand<WebViewSystem>(this, [](void* e) -> void* {
    return &static_cast<Engine*>(e)->webViews();
  });
}

// renderer_ is never left null, so callers may dereference it unchecked. The previous renderer is
// destroyed here, and references taken from renderer() before the call go stale.
void Engine::SetRenderer(std::unique_ptr<Renderer> renderer) {
  renderer_ = renderer ? std::move(renderer) : std::make_unique<NullRenderer>();
}

MediaServices& Engine::media() {
  if (!media_) {
    media_ = std::make_unique<MediaServices>(*this);
    media_->ensurePictureRenderer = [this] { return EnsurePictureRenderer(*this); };
    // The hook stays registered after Shutdown resets media_, hence the check inside it.
    AddFrameHook(FrameStage::kRender, [this] {
      if (media_) media_->RunRenderPoint();
    });
  }
  return *media_;
}

PhysicsWorld& Engine::physics() {
  if (!physics_) {
    physics_ = std::make_unique<PhysicsWorld>(*this);
    // The flag outlives physics_, so a world made again would not be stepped twice per fixed step.
    // The hook looks up physics_ on each run instead of holding one world. A world first requested
    // in FixedUpdate is stepped in that same fixed step.
    if (!physics_hooked_) AddFrameHook(FrameStage::kFixedStep, [this] {
      if (physics_) physics_->Step(time().fixedDeltaTime());
    });
    physics_hooked_ = true;
  }
  return *physics_;
}

AudioSystem& Engine::audio() {
  if (!audio_) audio_ = std::make_unique<AudioSystem>(*this);
  return *audio_;
}

SocialPlatform& Engine::social() {
  if (!social_) {
    auto local = std::make_unique<LocalGameServices>(*this);
    // Kept as the concrete type because the hook calls DeliverCompletions on it, while social_
    // holds only the interface.
    LocalGameServices* services = local.get();
    social_ = std::move(local);
    AddFrameHook(FrameStage::kPreUpdate, [services] { services->DeliverCompletions(); });
  }
  return *social_;
}

WebViewSystem& Engine::webViews() {
  if (!web_views_) {
    web_views_ = std::make_unique<WebViewSystem>(*this);
    AddFrameHook(FrameStage::kPreUpdate, [this] {
      if (web_views_) web_views_->Poll(0);
    });
  }
  return *web_views_;
}

// Hooks of one stage run in the order they were added. Ids count up from 1 and are not reused, so
// an old id cannot remove a newer hook.
int Engine::AddFrameHook(FrameStage stage, std::function<void()> hook) {
  int id = next_hook_id_++;
  hooks_.push_back({id, stage, std::move(hook)});
  return id;
}

void Engine::RemoveFrameHook(int id) {
  std::erase_if(hooks_, [id](const Hook& h) { return h.id == id; });
}

void Engine::RunHooks(FrameStage stage) {
  // Goes by index and rereads the size because a hook may add another, which can move the vector's
  // storage. One added for the running stage still runs in this pass.
  for (size_t i = 0; i < hooks_.size(); ++i)
    if (hooks_[i].stage == stage) {
      auto fn = hooks_[i].fn;  // a hook may remove itself
      fn();
    }
}

void Engine::Step() {
  if (shut_down_) return;
  set_in_frame(true);
  FrameClock& clock = time();
  Lifecycle& objects = lifecycle();
  RunHooks(FrameStage::kInput);
  clock.BeginFrame();
  input().BeginFrame();
  web_->Poll();
  mainThread().Drain();
  ui_->ProcessPointers();
  RunHooks(FrameStage::kPreUpdate);
  objects.RunStarts();
  // The count is taken once per frame and may be zero. With 2, the order is FixedUpdate, hooks,
  // FixedUpdate, hooks, so physics sees what each FixedUpdate changed.
  for (int i = clock.TakeFixedSteps(); i > 0; --i) {
    objects.RunFixedUpdates();
    RunHooks(FrameStage::kFixedStep);
  }
  objects.RunUpdates();
  tasks().RunFrameWaits();
  animation_->Step(clock.deltaTime());
  objects.RunLateUpdates();
  tweens_->Step(clock.deltaTime());
  RunHooks(FrameStage::kPostUpdate);
  if (gui_->hasDrawers()) gui_->RunFrame();
  // From the render until the frame is out (a window's swap, or whatever
  // waits for it at the end of the frame).
  const bool gate_background = renderer_->drawsOnCpu() && clock.mode() == FrameClock::Mode::kReal;
  if (gate_background) backgroundGate().Close();
  // Reopens the gate even if a hook or the renderer throws; on the normal path Fire does so before
  // preferences are flushed.
  ScopeGuard open_gate([this, gate_background] {
    if (gate_background) backgroundGate().Open();
  });
  RunHooks(FrameStage::kRender);
  renderer_->RenderFrame(*this);
  tasks().RunEndOfFrameWaits();
  // Objects destroyed during the frame go before a load is processed; the second flush takes those
  // the load itself queued, so they do not linger into the next frame.
  objects.FlushDestroys();
  scenes().ProcessLoads(clock.frameCount());
  objects.FlushDestroys();
  RunHooks(FrameStage::kEndOfFrame);
  open_gate.Fire();
  preferences_->Flush();
  set_in_frame(false);
}

void Engine::RunFor(double seconds) {
  // The small tolerance keeps rounding from adding a frame: 0.1 summed ten times in doubles gives
  // 0.9999999999999999, which would otherwise still count as short of 1. Zero or negative seconds
  // run no frame.
  const double end = time().realtimeSinceStartup() + seconds;
  while (!quitRequested() && time().realtimeSinceStartup() + 1e-6 < end) {
    time().WaitForNextFrame();
    Step();
  }
}

void Engine::RunFrames(int frames) {
  // Unlike RunFor, this does not call WaitForNextFrame between steps.
  for (int i = 0; i < frames && !quitRequested(); ++i) Step();
}

void Engine::Shutdown() {
  if (shut_down_) return;
  // Set before anything else, so a quit hook that calls Shutdown again returns at once, as does
  // the destructor after an explicit call.
  shut_down_ = true;
  SceneManager& s = scenes();
  for (const Scene* scene : {&s.activeScene(), &s.persistentScene()})
    for (size_t i = 0; i < scene->roots().size(); ++i) lifecycle().NotifyQuit(scene->roots()[i].get());
  lifecycle().FlushDestroys();
  // Saves what the quit hooks stored before the scenes are unloaded. The later flush picks up what
  // unloading, late completions and the end of media_ added.
  preferences_->Flush();
  s.UnloadAll();
  // Videos that the unloaded scenes were recording are finished and their
  // completions (a save into the gallery) run before anything else goes.
  if (!mainThread().DrainUntilIdle(kQuitWaitSeconds))
    log().Warning("Quitting before every background job has ended");
  media_.reset();
  preferences_->Flush();
  renderer_ = std::make_unique<NullRenderer>();  // GPU copies go before the context does
  physics_.reset();
  audio_.reset();
  social_.reset();
  web_views_.reset();  // after the scenes: every web view is gone
}

}  // namespace platform
