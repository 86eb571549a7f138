// The ground floor and the engine above it: services found by type below
// the engine, roles taken from the component's type, weak references to the
// hooks that lower folders declare.
#include <gtest/gtest.h>

#include "platform/animation/animation_system.h"
#include "platform/core/type_name.h"
#include "platform/audio/audio_system.h"
#include "platform/net/web_client.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/resource/mesh.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::EngineCore;
using platform::GameObject;
using testing_support::TestEngine;

namespace {

// Starts each fixture test with a fresh engine and an empty scene, then checks how code that knows
// only EngineCore finds things: services by type, components by role or interface, and hooks
// through weak references. Lookups are compared by address, so a second instance of a service
// would not pass. Destroying is deferred, so tests that destroy something call Step before they
// expect it gone. The tests on Services and TypeName need no engine.
class EngineCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
  }
  // Hands out the engine as EngineCore, the view that folders below the engine have, so a lookup
  // through it has only that interface to work with.
  EngineCore& core() { return *engine; }
  TestEngine engine;
};

TEST_F(EngineCoreTest, ServicesFoundBelowTheEngineAreTheEnginesOwn) {
  platform::Engine& e = *engine;
  EXPECT_EQ(&core().service<platform::UiSystem>(), &e.ui());
  EXPECT_EQ(&core().service<platform::ImmediateGui>(), &e.gui());
  EXPECT_EQ(&core().service<platform::TweenManager>(), &e.tweens());
  EXPECT_EQ(&core().service<platform::WebClient>(), &e.web());
  EXPECT_EQ(&core().service<platform::PreferenceStore>(), &e.preferences());
  EXPECT_EQ(&core().service<platform::AnimationSystem>(), &e.animation());
  EXPECT_EQ(&core().service<platform::RenderSettings>(), &e.renderSettings());
  EXPECT_EQ(&core().service<platform::Renderer>(), &e.renderer());
  EXPECT_EQ(&core().service<platform::PhysicsWorld>(), &e.physics());
  EXPECT_EQ(&core().service<platform::AudioSystem>(), &e.audio());
  EXPECT_EQ(&core().engine(), &e);
}

TEST_F(EngineCoreTest, AReplacedRendererIsTheOneFoundAfterwards) {
  auto replacement = std::make_unique<platform::NullRenderer>();
  // Taken before the move, which leaves replacement empty; it serves only to compare addresses.
  platform::Renderer* raw = replacement.get();
  engine->SetRenderer(std::move(replacement));
  EXPECT_EQ(&core().service<platform::Renderer>(), raw);
}

TEST_F(EngineCoreTest, ACanvasFindsTheUiSystemWhenItGoesLive) {
  GameObject* o = engine->CreateObject("Canvas");
  auto* canvas = o->AddComponent<platform::Canvas>();
  ASSERT_EQ(engine->ui().RootCanvases().size(), 1u);
  EXPECT_EQ(engine->ui().RootCanvases()[0], canvas);
  o->SetActive(false);
  EXPECT_TRUE(engine->ui().RootCanvases().empty());
}

TEST(Services, AskingForAServiceThatNothingProvidesStopsWithItsName) {
  struct Unprovided {};
  platform::Services services;
  EXPECT_FALSE(services.Has<Unprovided>());
  // The death test runs the call in a child process. The pattern's .* lets the printed name carry
  // the enclosing scopes in front of Unprovided.
  EXPECT_DEATH(services.Get<Unprovided>(), "No engine service of type .*Unprovided");
}

TEST(Services, AServiceProvidedAgainReplacesTheFirst) {
  platform::Services services;
  int first = 1, second = 2;
  services.Provide<int>(first);
  services.Provide<int>(second);
  // Equal addresses show that Services refers to the caller's object and holds no copy, so a
  // provided object has to outlive its use.
  EXPECT_EQ(&services.Get<int>(), &second);
}

// A component kind without a role of its own.
class Plain : public platform::ComponentBase<Plain> {};

TEST_F(EngineCoreTest, ARoleLookupFindsItsKindAndItsSubclassesAndNothingElse) {
  GameObject* o = engine->CreateObject("Element");
  auto* plain = o->AddComponent<Plain>();
  auto* rect = o->AddComponent<platform::RectTransform>();
  auto* text = o->AddComponent<platform::Text>();  // a Graphic
  EXPECT_EQ(o->FindByRole<platform::RectTransform>(), rect);
  EXPECT_EQ(o->FindByRole<platform::Graphic>(), text);
  EXPECT_EQ(o->FindByRole<platform::Canvas>(), nullptr);
  EXPECT_EQ(o->FindByRole<platform::Mask>(), nullptr);
  EXPECT_EQ(text->AsRole<platform::Graphic>(), text);
  EXPECT_EQ(rect->AsRole<platform::Graphic>(), nullptr);
  EXPECT_FALSE(plain->HasRole<platform::Graphic>());
  // A role has to be declared by a kind or its base; Plain declares none and so does not even
  // answer to its own type.
  EXPECT_FALSE(plain->HasRole<Plain>());
}

TEST_F(EngineCoreTest, ACopyKeepsTheRoleOfTheOriginal) {
  GameObject* o = engine->CreateObject("Element");
  o->AddComponent<platform::Image>();
  GameObject* copy = engine->Instantiate(*o);
  // Without this check two null pointers would compare equal below, and the test would pass on a
  // copy that lost its image.
  ASSERT_NE(copy->FindByRole<platform::Graphic>(), nullptr);
  EXPECT_EQ(copy->FindByRole<platform::Graphic>(), copy->GetComponent<platform::Image>());
}

TEST_F(EngineCoreTest, ADestroyedComponentIsNoLongerFoundByItsRole) {
  GameObject* o = engine->CreateObject("Element");
  auto* image = o->AddComponent<platform::Image>();
  engine->Destroy(image);
  engine->Step();
  EXPECT_EQ(o->FindByRole<platform::Graphic>(), nullptr);
}

// The renderer gathers its cameras and surfaces by role every frame and
// skips subtrees that never held one: whatever way a tree was put together,
// it finds what FindAll finds, in the same order.
TEST_F(EngineCoreTest, CollectingByRoleFindsWhatFindAllFindsHoweverTheTreeWasMade) {
  // A component added deep inside a tree that is already linked.
  GameObject* stage = engine->CreateObject("Stage");
  // The arguments run inside out: Middle is linked to Stage, then Deep to Middle, and only then
  // does Deep get its renderer, so the news has to reach both ancestors.
  GameObject* deep = engine->CreateObject("Deep", engine->CreateObject("Middle", stage));
  deep->AddComponent<platform::MeshRenderer>();
  // An object moved under another after it got its camera.
  GameObject* holder = engine->CreateObject("Holder");
  GameObject* camera = engine->CreateObject("Camera");
  camera->AddComponent<platform::Camera>();
  // Here a subtree that already holds a camera is linked in, so Arm and Holder must learn of it
  // from the move.
  camera->SetParent(engine->CreateObject("Arm", holder));
  // A template's copy placed under a parent.
  std::unique_ptr<GameObject> prototype = engine->CreatePrototype("Piece");
  GameObject* ground = engine->CreateObject("Ground", engine->CreateObject("Inner", prototype.get()));
  ground->AddComponent<platform::Terrain>();
  ground->AddComponent<platform::MeshRenderer>();
  engine->Instantiate(*prototype, stage);
  // The two copies, one under Stage and one at the root, account for both terrains; the prototype
  // itself is in no scene and is not counted.
  engine->Instantiate(*prototype, nullptr);
  // A long list with none of the kinds, an inactive surface, a destroyed one
  // and a kept one.
  GameObject* list = engine->CreateObject("List");
  for (int i = 0; i < 50; ++i) engine->CreateObject("Card", list)->AddComponent<platform::Image>();
  GameObject* hidden = engine->CreateObject("Hidden", list);
  hidden->AddComponent<platform::MeshRenderer>();
  hidden->SetActive(false);
  GameObject* gone = engine->CreateObject("Gone", stage);
  engine->Destroy(gone->AddComponent<platform::MeshRenderer>());
  GameObject* kept = engine->CreateObject("Kept");
  kept->AddComponent<platform::Camera>();
  engine->DontDestroyOnLoad(kept);
  // Completes the Destroy of Gone's renderer, which would otherwise still count as present.
  engine->Step();

  // Compares order as well as content, then the sizes, so that two lists that are wrong in the
  // same way do not pass.
  auto check = [&](size_t cameras_expected, size_t renderers_expected) {
    std::vector<platform::Camera*> cameras;
    std::vector<platform::MeshRenderer*> renderers;
    std::vector<platform::Terrain*> terrains;
    core().scenes().CollectByRole(cameras, renderers, terrains);
    EXPECT_EQ(cameras, core().scenes().FindAll<platform::Camera>());
    EXPECT_EQ(renderers, core().scenes().FindAll<platform::MeshRenderer>());
    EXPECT_EQ(terrains, core().scenes().FindAll<platform::Terrain>());
    EXPECT_EQ(cameras.size(), cameras_expected);
    EXPECT_EQ(renderers.size(), renderers_expected);
    EXPECT_EQ(terrains.size(), 2u);
  };
  // Cameras: Camera and Kept. Renderers: Deep and the two Ground copies make 3, with Hidden
  // inactive and Gone's destroyed; switching Hidden on makes 4.
  check(2, 3);
  hidden->SetActive(true);
  check(2, 4);
  // Moved out of the tree that held it, the camera is still found.
  camera->SetParent(list);
  check(2, 4);
}

class Greeting {
 public:
  virtual int Greet() = 0;

 protected:
  // Protected and not virtual: outside code cannot delete a component through this interface,
  // which has no say over its lifetime.
  ~Greeting() = default;
};

class Greeter : public platform::ComponentBase<Greeter>, public Greeting {
 public:
  int Greet() override { return 7; }
};

TEST_F(EngineCoreTest, AWeakInterfaceReadsAbsentOnceItsComponentIsGone) {
  GameObject* o = engine->CreateObject("Greeter");
  platform::WeakInterface<Greeting> hook = o->AddComponent<Greeter>();
  ASSERT_TRUE(hook);
  EXPECT_EQ(hook->Greet(), 7);
  engine->Destroy(o);
  EXPECT_TRUE(hook) << "a destroyed object counts as present until the frame ends";
  engine->Step();
  EXPECT_FALSE(hook);
  EXPECT_EQ(hook.get(), nullptr);
}

TEST_F(EngineCoreTest, AnInterfaceIsFoundInTheSceneLikeItsComponent) {
  GameObject* o = engine->CreateObject("Greeter");
  auto* greeter = o->AddComponent<Greeter>();
  // The interface is a second base of Greeter, so the search has to return the pointer adjusted to
  // Greeting; the comparison converts greeter the same way.
  EXPECT_EQ(engine->scenes().FindFirst<Greeting>(), greeter);
}

TEST(TypeName, NamesAComponentsTypeWithAndWithoutItsNamespaces) {
  platform::Canvas canvas;
  // typeid on a reference to a polymorphic type gives the dynamic type, so the name is Canvas and
  // not Component.
  const platform::Component& c = canvas;
  EXPECT_EQ(platform::TypeName(typeid(c)), "platform::Canvas");
  EXPECT_EQ(platform::ShortTypeName(typeid(c)), "Canvas");
  EXPECT_EQ(platform::ShortTypeName(typeid(int)), "int");
}

}  // namespace
