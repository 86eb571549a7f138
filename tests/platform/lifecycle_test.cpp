// Scene objects and their components: hook order, activation, destroy at the
// end of the frame, weak references, persistence across scene loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/singleton.h"
#include "test_support.h"

using platform::Component;
using platform::GameObject;
using platform::WeakRef;
using testing_support::TestEngine;

namespace {

// Shared by every Probe in the file, in the order their hooks ran. It outlives a single test, so
// SetUp has to clear it.
std::vector<std::string> journal;

// Writes its hooks to the journal as "tag.hook". Update is only counted, so an expected journal
// does not depend on how many frames a test steps.
class Probe : public platform::ComponentBase<Probe> {
 public:
  explicit Probe(std::string tag = "probe") : tag_(std::move(tag)) {}
  int starts = 0, updates = 0;
  void OnCreated() override { journal.push_back(tag_ + ".created"); }
  void OnEnabled() override { journal.push_back(tag_ + ".enabled"); }
  void Start() override {
    ++starts;
    journal.push_back(tag_ + ".start");
  }
  void Update() override { ++updates; }
  void OnDisabled() override { journal.push_back(tag_ + ".disabled"); }
  void OnDestroyed() override { journal.push_back(tag_ + ".destroyed"); }
  void OnAppQuit() override { journal.push_back(tag_ + ".quit"); }

 private:
  std::string tag_;
};

// Reads a reference in its creation hook: scene data must already be set.
class ReadsReferenceOnCreate : public platform::ComponentBase<ReadsReferenceOnCreate> {
 public:
  WeakRef<GameObject> target;
  bool saw_target = false;
  // The answer is stored at the moment the hook runs; a target set later leaves it false.
  void OnCreated() override { saw_target = static_cast<bool>(target); }
};

// Claims the shared Instance in its creation hook. As the tests below show, the first claimer
// keeps the place and its object becomes persistent, while a later one is destroyed.
class Solo : public platform::ComponentBase<Solo> {
 public:
  static WeakRef<Solo> Instance;
  int starts = 0, updates = 0;
  void OnCreated() override { platform::ClaimSingleInstance(this, Instance); }
  void Start() override { ++starts; }
  void Update() override { ++updates; }
};
// This static outlives each test's engine. A later test can claim the place only because a weak
// reference reads absent once its component is destroyed.
WeakRef<Solo> Solo::Instance;

class Destroyer : public platform::ComponentBase<Destroyer> {
 public:
  WeakRef<GameObject> victim;
  bool present_after_destroy = false;
  void Update() override {
    // After the victim is gone, Update still runs each frame, and this keeps it from passing a
    // null object to Destroy.
    if (!victim) return;
    engine().Destroy(victim.get());
    // Read in the same Update as the Destroy call, because the end of the frame would already have
    // removed the victim.
    present_after_destroy = static_cast<bool>(victim);
  }
};

// GoogleTest builds a new fixture for each test, so each one starts with its own engine and an
// empty scene. Scene B is registered but not loaded, ready for the test that switches scenes.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    testing_support::LoadEmptyScene(*engine);
    testing_support::RegisterEmptyScene(*engine, "B");
  }
  TestEngine engine;
};

TEST_F(LifecycleTest, HooksRunInTheDocumentedOrder) {
  GameObject* o = engine->CreateObject("o");
  Probe* p = o->AddComponent<Probe>();
  // Created and enabled run inside AddComponent, before any frame; start waits for the first Step.
  EXPECT_EQ(journal, (std::vector<std::string>{"probe.created", "probe.enabled"}));
  engine->Step();
  engine->Step();
  EXPECT_EQ(p->starts, 1);
  EXPECT_EQ(p->updates, 2);
  o->SetActive(false);
  engine->Step();
  EXPECT_EQ(p->updates, 2);
  engine->Destroy(o);
  // The object was already inactive, so destroying it adds no second "disabled" to the journal.
  engine->Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"probe.created", "probe.enabled", "probe.start",
                                               "probe.disabled", "probe.destroyed"}));
}

TEST_F(LifecycleTest, ComponentsOfAnInactiveObjectWakeOnFirstActivation) {
  GameObject* parent = engine->CreateObject("parent");
  // The parent is switched off before the child exists, so the child's component is added without
  // even its creation hook running.
  parent->SetActive(false);
  GameObject* child = engine->CreateObject("child", parent);
  Probe* p = child->AddComponent<Probe>();
  engine->Step();
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(child->activeInHierarchy());
  parent->SetActive(true);
  // Both hooks run inside SetActive, with no Step in between; only Start waits for the next frame.
  EXPECT_EQ(journal, (std::vector<std::string>{"probe.created", "probe.enabled"}));
  engine->Step();
  EXPECT_EQ(p->starts, 1);
}

// While a scene's builder runs, creation hooks are held back until it returns. In a live scene
// AddComponent runs them at once, and the target assigned afterwards would come too late to be
// seen.
TEST_F(LifecycleTest, ASceneIsWiredBeforeItsComponentsWake) {
  engine->scenes().Register("Wired", [](platform::Engine& e) {
    GameObject* target = e.CreateObject("target");
    auto* reader = e.CreateObject("reader")->AddComponent<ReadsReferenceOnCreate>();
    reader->target = target;  // set after AddComponent, as scene data is
  });
  engine->scenes().LoadSceneNow("Wired");
  auto* reader = engine->scenes().FindFirst<ReadsReferenceOnCreate>();
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->saw_target);
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrame) {
  GameObject* victim = engine->CreateObject("victim");
  victim->AddComponent<Probe>();
  WeakRef<GameObject> ref(victim);
  auto* destroyer = engine->CreateObject("destroyer")->AddComponent<Destroyer>();
  destroyer->victim = victim;
  // A single frame covers it all: Update asks for the destroy, still sees the victim, and the end
  // of the frame removes it from the scene's roots too.
  engine->Step();
  EXPECT_TRUE(destroyer->present_after_destroy);
  EXPECT_FALSE(ref);
  EXPECT_EQ(engine->scenes().activeScene().FindRoot("victim"), nullptr);
  EXPECT_EQ(journal.back(), "probe.destroyed");
}

TEST_F(LifecycleTest, AnObjectDestroyedInItsCreationHookNeverStartsOrUpdates) {
  Solo* first = engine->CreateObject("first")->AddComponent<Solo>();
  Solo* second = engine->CreateObject("second")->AddComponent<Solo>();
  // Taken before the Step, since the raw pointer may not be used once the object is destroyed.
  WeakRef<Solo> second_ref(second);
  EXPECT_EQ(Solo::Instance.get(), first);
  engine->Step();
  EXPECT_FALSE(second_ref);
  EXPECT_EQ(first->starts, 1);
  EXPECT_EQ(first->updates, 1);
  EXPECT_TRUE(engine->scenes().IsPersistent(&first->gameObject()));
}

TEST_F(LifecycleTest, AnInstanceReadsAbsentOnceDestroyedAndANewOneMayTakeItsPlace) {
  Solo* first = engine->CreateObject("first")->AddComponent<Solo>();
  // Solo's claim made this object persistent, which protects it from scene loads but not from an
  // explicit Destroy.
  engine->Destroy(&first->gameObject());
  EXPECT_TRUE(Solo::Instance);  // still present until the frame ends
  engine->Step();
  EXPECT_FALSE(Solo::Instance);
  Solo* next = engine->CreateObject("next")->AddComponent<Solo>();
  EXPECT_EQ(Solo::Instance.get(), next);
}

TEST_F(LifecycleTest, LoadingASceneReplacesEverythingButThePersistentObjects) {
  GameObject* kept = engine->CreateObject("kept");
  kept->AddComponent<Probe>("kept");
  engine->DontDestroyOnLoad(kept);
  GameObject* dropped = engine->CreateObject("dropped");
  dropped->AddComponent<Probe>("dropped");
  // The raw pointer to the dropped object dangles after the load, so survival is checked through
  // weak references.
  WeakRef<GameObject> kept_ref(kept), dropped_ref(dropped);
  engine->scenes().LoadScene("B");
  engine->Step();
  EXPECT_EQ(engine->scenes().activeSceneName(), "B");
  EXPECT_TRUE(kept_ref);
  EXPECT_FALSE(dropped_ref);
  EXPECT_NE(std::find(journal.begin(), journal.end(), "dropped.destroyed"), journal.end());
  EXPECT_EQ(std::find(journal.begin(), journal.end(), "kept.destroyed"), journal.end());
}

TEST_F(LifecycleTest, FindFirstLooksInTheActiveSceneThenThePersistentObjects) {
  GameObject* persistent = engine->CreateObject("p");
  Probe* in_persistent = persistent->AddComponent<Probe>();
  engine->DontDestroyOnLoad(persistent);
  EXPECT_EQ(engine->scenes().FindFirst<Probe>(), in_persistent);
  GameObject* inactive = engine->CreateObject("inactive");
  Probe* hidden = inactive->AddComponent<Probe>();
  inactive->SetActive(false);
  // The scene's only Probe is inactive and is skipped, so the search falls through to the
  // persistent objects.
  EXPECT_EQ(engine->scenes().FindFirst<Probe>(), in_persistent);
  // Once inactive objects count, the active scene's Probe wins over the persistent one, because
  // the scene is searched first.
  EXPECT_EQ(engine->scenes().FindFirst<Probe>(/*include_inactive=*/true), hidden);
  Probe* in_scene = engine->CreateObject("s")->AddComponent<Probe>();
  EXPECT_EQ(engine->scenes().FindFirst<Probe>(), in_scene);
}

TEST_F(LifecycleTest, ReparentingKeepsTheWorldPlaceAndFollowsTheNewParentsActivity) {
  GameObject* parent = engine->CreateObject("parent");
  parent->transform().SetPosition({1, 2, 3});
  parent->SetActive(false);
  GameObject* child = engine->CreateObject("child");
  child->transform().SetPosition({5, 5, 5});
  child->SetParent(parent);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_NEAR(child->transform().position().x, 5, 1e-5);
  // The world x stays 5 under a parent at x = 1, so the local x becomes 5 - 1 = 4. The parent's
  // inactive state does not change this.
  EXPECT_NEAR(child->transform().localPosition().x, 4, 1e-5);
  EXPECT_EQ(parent->Find("child"), child);
  // Without a parent the child becomes a root of the active scene again, and its own active flag,
  // never cleared, decides once more.
  child->SetParent(nullptr);
  EXPECT_TRUE(child->activeInHierarchy());
  EXPECT_EQ(engine->scenes().activeScene().FindRoot("child"), child);
}

TEST_F(LifecycleTest, DisablingAComponentStopsItsUpdatesAndStartWaitsForEnable) {
  GameObject* o = engine->CreateObject("o");
  Probe* p = o->AddComponent<Probe>();
  // Disabled after its enabled hook but before any frame, so Start is still owed. It runs in the
  // first frame after enabling, the same frame as the first Update.
  p->set_enabled(false);
  engine->Step();
  EXPECT_EQ(p->starts, 0);
  p->set_enabled(true);
  engine->Step();
  EXPECT_EQ(p->starts, 1);
  EXPECT_EQ(p->updates, 1);
}

TEST_F(LifecycleTest, AReactivatedObjectUpdatesAgainWithoutASecondStart) {
  GameObject* o = engine->CreateObject("o");
  Probe* p = o->AddComponent<Probe>();
  engine->Step();
  o->SetActive(false);
  engine->Step();
  o->SetActive(true);
  engine->Step();
  engine->Step();
  EXPECT_EQ(p->starts, 1);
  // One update before the pause, none while inactive and two after it: 1 + 0 + 2 = 3.
  EXPECT_EQ(p->updates, 3);
}

TEST_F(LifecycleTest, ShutdownTellsLiveComponentsTheAppQuits) {
  engine->CreateObject("o")->AddComponent<Probe>();
  // Quit comes before disabled and destroyed, so a component hears of it while still enabled. No
  // frame has run, which is why the journal has no start.
  engine->Shutdown();
  EXPECT_EQ(journal, (std::vector<std::string>{"probe.created", "probe.enabled", "probe.quit",
                                               "probe.disabled", "probe.destroyed"}));
}

TEST_F(LifecycleTest, ComponentsWithoutAnUpdateLeaveTheUpdateList) {
  class Inert : public platform::ComponentBase<Inert> {};
  for (int i = 0; i < 10; ++i) engine->CreateObject("o")->AddComponent<Inert>();
  engine->CreateObject("p")->AddComponent<Probe>();
  engine->Step();
  engine->Step();
  // The ten Inert components do not override Update, so only the Probe is left in the list after
  // two frames.
  EXPECT_EQ(engine->lifecycle().updateListSize(), 1u);
}

}  // namespace
