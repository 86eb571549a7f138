// Templates: a stored tree whose copies are wired to themselves.
#include <gtest/gtest.h>

#include "platform/core/template.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::GameObject;
using platform::Template;
using platform::WeakRef;
using testing_support::TestEngine;

namespace {

// Builds a stored tree for each test, copies it with Instantiate and checks what the copies'
// references and listeners point at. The tree ties a Counter to a Label inside it, to an object
// outside it and to a Button. A copy must therefore swap the first reference for its own child,
// keep the second, and have its button call its own Counter. The tallies in Counter tell whether a
// copy or the stored tree was created or clicked.
class Counter : public platform::ComponentBase<Counter> {
 public:
  int clicks = 0;
  int created = 0;
  WeakRef<GameObject> label;     // inside the template
  WeakRef<GameObject> outside;   // outside of it
  void OnCreated() override { ++created; }
  void Count() { ++clicks; }
};

class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    outside = engine->CreateObject("outside");
    // `outside` has to exist before this call, because the builder stores its pointer in the
    // Counter. The label is created under `root`, which is what makes it part of the tree.
    tmpl = Template::Build(*engine, "Item", [this](GameObject& root) {
      GameObject* label = engine->CreateObject("Label", &root);
      label->AddComponent<platform::Text>()->text = "template";
      auto* counter = root.AddComponent<Counter>();
      counter->label = label;
      counter->outside = outside;
      auto* button = root.AddComponent<platform::Button>();
      button->onClick.AddSceneListener(counter, &Counter::Count);
      button->onClick.AddListener([] {});  // run-time: not part of the template
    });
  }
  TestEngine engine;
  GameObject* outside = nullptr;
  std::shared_ptr<Template> tmpl;
};

TEST_F(TemplateTest, TheStoredTreeNeverRunsItsComponents) {
  EXPECT_EQ(tmpl->root().GetComponent<Counter>()->created, 0);
  EXPECT_TRUE(tmpl->root().isPrototype());
}

TEST_F(TemplateTest, ACopyPointsAtItsOwnObjectsAndKeepsOutsideReferences) {
  GameObject* parent = engine->CreateObject("parent");
  GameObject* a = engine->Instantiate(*tmpl, parent);
  GameObject* b = engine->Instantiate(*tmpl, parent);
  auto* ca = a->GetComponent<Counter>();
  auto* cb = b->GetComponent<Counter>();
  EXPECT_EQ(ca->created, 1);
  EXPECT_EQ(ca->label.get(), a->Find("Label"));
  EXPECT_EQ(cb->label.get(), b->Find("Label"));
  EXPECT_EQ(ca->outside.get(), outside);
  EXPECT_EQ(a->parent(), parent);
  EXPECT_EQ(parent->childCount(), 2u);

  a->GetComponent<platform::Button>()->Click();
  EXPECT_EQ(ca->clicks, 1);
  EXPECT_EQ(cb->clicks, 0);
  EXPECT_EQ(tmpl->root().GetComponent<Counter>()->clicks, 0);
  // The lambda from the builder is counted apart from the scene listener, so a copy starts with 0
  // of the first kind and 1 of the second.
  EXPECT_EQ(a->GetComponent<platform::Button>()->onClick.listenerCount(), 0u);
  EXPECT_EQ(a->GetComponent<platform::Button>()->onClick.sceneListenerCount(), 1u);
}

TEST_F(TemplateTest, RemovingRunTimeListenersKeepsTheSceneBoundOnes) {
  GameObject* a = engine->Instantiate(*tmpl);
  auto* button = a->GetComponent<platform::Button>();
  int runtime_calls = 0;
  button->onClick.AddListener([&] { ++runtime_calls; });
  // Drops the lambda added just above but not Counter::Count, so one click leaves 0 and 1.
  button->onClick.RemoveAllListeners();
  button->Click();
  EXPECT_EQ(runtime_calls, 0);
  EXPECT_EQ(a->GetComponent<Counter>()->clicks, 1);
}

TEST_F(TemplateTest, ASceneListenerWhoseTargetIsGoneIsSkipped) {
  GameObject* a = engine->Instantiate(*tmpl);
  auto* button = a->GetComponent<platform::Button>();
  // The button outlives its target here: a frame runs after Destroy, and the click must still
  // report true with nothing left to call.
  engine->Destroy(a->GetComponent<Counter>());
  engine->Step();
  EXPECT_TRUE(button->Click());
}

TEST_F(TemplateTest, ALiveObjectCanBeCopiedWhereItStands) {
  GameObject* a = engine->Instantiate(*tmpl);
  a->transform().SetPosition({3, 0, 0});
  a->Find("Label")->GetComponent<platform::Text>()->text = "changed";
  // The source is a live object rather than a Template, so its present position and text must
  // carry over, not the stored ones.
  GameObject* copy = engine->Instantiate(*a);
  EXPECT_NEAR(copy->transform().position().x, 3, 1e-6);
  EXPECT_EQ(copy->Find("Label")->GetComponent<platform::Text>()->text, "changed");
  EXPECT_EQ(copy->GetComponent<Counter>()->label.get(), copy->Find("Label"));
}

}  // namespace
