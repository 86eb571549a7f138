/*
 * Sets up the services, builds and copies object trees, and drives the frame loop. Within Step,
 * component code, tasks, animation and tweens come before drawing, and the queued destroys and due
 * scene loads are handled after it. Hooks of one stage run in the order they were added. Shutdown
 * does its work once, and Step does nothing from then on.
 */
#include "platform/core/engine.h"

#include <algorithm>

#include "platform/core/template.h"
#include "platform/audio/audio_system.h"
#include "platform/physics/physics_world.h"

namespace platform {

Engine::Engine(EngineOptions options)
    : settings_(std::move(options.settings)),
      clock_(options.clock),
      data_(options.data_dir),
      streaming_assets_(options.streaming_assets_dir),
      lifecycle_(log_),
      scheduler_(clock_, log_),
      scenes_(*this),
      ui_(*this),
      gui_(*this) {
  log_.set_stderr_enabled(options.log_to_stderr);
  system_ = SystemInfo::FromSettings(settings_, data_.root().string(),
                                     streaming_assets_.root().string());
  preferences_ = std::make_unique<PreferenceStore>(data_.root(), log_);
  // A renderer that draws nothing stands in until SetRenderer is called, so renderer() has an
  // object to refer to.
  renderer_ = std::make_unique<NullRenderer>();
  web_ = std::make_unique<WebClient>(WebLimits::FromSettings(settings_), log_, streaming_assets_, data_);
}

Engine::~Engine() { Shutdown(); }

GameObject* Engine::CreateObject(std::string name, GameObject* parent) {
  auto object = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* raw = object.get();
  if (parent) {
    raw->parent_ = parent;
    // A child joins its parent's kind, so a tree built under a prototype consists of prototypes.
    raw->prototype_ = parent->prototype_;
    parent->children_.push_back(std::move(object));
  } else {
    scenes_.activeScene().AddRoot(std::move(object));
  }
  // Comes after the linking, because being active in the hierarchy depends on the parents.
  raw->RecomputeActiveInHierarchy();
  return raw;
}

std::unique_ptr<GameObject> Engine::CreatePrototype(std::string name) {
  auto object = std::make_unique<GameObject>(*this, std::move(name));
  object->prototype_ = true;
  return object;
}

// Copies depth first and records each original with its copy in the scope. References are left
// alone here, since their targets may not have been copied yet; Instantiate remaps them when the
// whole tree exists. Destroyed components and children waiting for destruction are left out.
std::unique_ptr<GameObject> Engine::CloneTree(const GameObject& original, CloneScope& scope) {
  auto copy = std::make_unique<GameObject>(*this, original.name());
  scope.Map(&original, copy.get());
  copy->active_self_ = original.active_self_;
  copy->transform_.CopyLocalFrom(original.transform_);
  for (const auto& c : original.components_) {
    if (c->destroyed_) continue;
    std::unique_ptr<Component> component_copy = c->Clone();
    scope.Map(c.get(), component_copy.get());
    copy->AttachComponent(std::move(component_copy));
  }
  for (const auto& child : original.children_) {
    if (child->destroy_pending_) continue;
    auto child_copy = CloneTree(*child, scope);
    child_copy->parent_ = copy.get();
    copy->children_.push_back(std::move(child_copy));
  }
  return copy;
}

GameObject* Engine::Instantiate(const GameObject& original, GameObject* parent) {
  // The build lasts until the tree is copied, remapped and attached, so that OnCreated finds it
  // whole.
  lifecycle_.BeginBuild();
  GameObject* raw = nullptr;
  {
    CloneScope scope;
    std::unique_ptr<GameObject> copy = CloneTree(original, scope);
    scope.RemapReferences();
    raw = copy.get();
    if (parent) {
      raw->parent_ = parent;
      parent->children_.push_back(std::move(copy));
    } else {
      scenes_.activeScene().AddRoot(std::move(copy));
      // A root has no parent to add its place: an original at local x 1 under an unrotated,
      // unscaled parent at x 5 must be put at x 6.
      if (!original.isPrototype()) {
        // A live object's copy starts where the original stands in the world.
        raw->transform_.SetPosition(original.transform().position());
        raw->transform_.SetRotation(original.transform().rotation());
      }
    }
    raw->prototype_ = parent && parent->prototype_;
    raw->RecomputeActiveInHierarchy();
  }
  lifecycle_.EndBuild();
  return raw;
}

GameObject* Engine::Instantiate(const Template& original, GameObject* parent) {
  return Instantiate(original.root(), parent);
}

void Engine::SetRenderer(std::unique_ptr<Renderer> renderer) {
  // Null brings back the renderer that draws nothing, so renderer_ is not left empty.
  renderer_ = renderer ? std::move(renderer) : std::make_unique<NullRenderer>();
}

PhysicsWorld& Engine::physics() {
  if (!physics_) {
    physics_ = std::make_unique<PhysicsWorld>(*this);
    // The hook stays registered after Shutdown has destroyed the world, which is why it tests the
    // pointer on each call.
    if (!physics_hooked_) AddFrameHook(FrameStage::kFixedStep, [this] {
      if (physics_) physics_->Step(clock_.fixedDeltaTime());
    });
    physics_hooked_ = true;
  }
  return *physics_;
}

AudioSystem& Engine::audio() {
  if (!audio_) audio_ = std::make_unique<AudioSystem>(*this);
  return *audio_;
}

int Engine::AddFrameHook(FrameStage stage, std::function<void()> hook) {
  int id = next_hook_id_++;
  hooks_.push_back({id, stage, std::move(hook)});
  return id;
}

void Engine::RemoveFrameHook(int id) {
  std::erase_if(hooks_, [id](const Hook& h) { return h.id == id; });
}

void Engine::RunHooks(FrameStage stage) {
  // Goes by index and reads the size anew each round, because a hook may add others and make the
  // vector reallocate. One added for the running stage is still called in this pass.
  for (size_t i = 0; i < hooks_.size(); ++i)
    if (hooks_[i].stage == stage) {
      auto fn = hooks_[i].fn;  // a hook may remove itself
      fn();
    }
}

void Engine::Step() {
  if (shut_down_) return;
  in_frame_ = true;
  RunHooks(FrameStage::kInput);
  clock_.BeginFrame();
  input_.BeginFrame();
  web_->Poll();
  ui_.ProcessPointers();
  RunHooks(FrameStage::kPreUpdate);
  lifecycle_.RunStarts();
  // The count can be 0, and then the frame has no FixedUpdate and no physics step.
  for (int i = clock_.TakeFixedSteps(); i > 0; --i) {
    lifecycle_.RunFixedUpdates();
    RunHooks(FrameStage::kFixedStep);
  }
  lifecycle_.RunUpdates();
  scheduler_.RunFrameWaits();
  animation_.Step(clock_.deltaTime());
  lifecycle_.RunLateUpdates();
  tweens_.Step(clock_.deltaTime());
  RunHooks(FrameStage::kPostUpdate);
  if (gui_.hasDrawers()) gui_.RunFrame();
  RunHooks(FrameStage::kRender);
  renderer_->RenderFrame(*this);
  // Runs ahead of the flush, so tasks waiting for the end of the frame come before the destroys
  // queued during it.
  scheduler_.RunEndOfFrameWaits();
  lifecycle_.FlushDestroys();
  scenes_.ProcessLoads(clock_.frameCount());
  // Handles destroys queued while scenes were loading, without leaving them to the next frame.
  lifecycle_.FlushDestroys();
  RunHooks(FrameStage::kEndOfFrame);
  preferences_->Flush();
  in_frame_ = false;
}

void Engine::RunFor(double seconds) {
  const double end = clock_.realtimeSinceStartup() + seconds;
  // The microsecond absorbs rounding: ten steps of 0.1 add up to just under 1.0 in doubles, which
  // would otherwise cost an eleventh frame.
  while (!quitRequested() && clock_.realtimeSinceStartup() + 1e-6 < end) {
    clock_.WaitForNextFrame();
    Step();
  }
}

void Engine::RunFrames(int frames) {
  for (int i = 0; i < frames && !quitRequested(); ++i) Step();
}

void Engine::Shutdown() {
  if (shut_down_) return;
  // Set before any hook runs, so a nested call returns at once, as does the destructor's call
  // after an explicit Shutdown.
  shut_down_ = true;
  for (const Scene* s : {&scenes_.activeScene(), &scenes_.persistentScene()})
    for (size_t i = 0; i < s->roots().size(); ++i) lifecycle_.NotifyQuit(s->roots()[i].get());
  lifecycle_.FlushDestroys();
  preferences_->Flush();
  scenes_.UnloadAll();
  // Saves preferences written while the scenes were being unloaded, which the flush above came too
  // early for.
  preferences_->Flush();
  renderer_ = std::make_unique<NullRenderer>();  // GPU copies go before the context does
  // Waits until the scenes are gone, since colliders and bodies need the world while they are
  // destroyed.
  physics_.reset();
  audio_.reset();
}

}  // namespace platform
