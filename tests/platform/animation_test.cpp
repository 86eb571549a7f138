// Animation controllers: triggers fire one transition each, bools hold a
// state, clips pose the object tree, and clips travel in packages.
#include <gtest/gtest.h>

#include "platform/animation/animator.h"
#include "platform/core/game_object.h"
#include "platform/core/template.h"
#include "platform/formats/asset_package.h"
#include "test_support.h"

using platform::AnimationClip;
using platform::Animator;
using platform::AnimatorController;
using platform::AnimatorParameterType;
using platform::AnimatorTransition;
using platform::ConditionMode;
using platform::GameObject;
using platform::Vec3;

namespace {

// A figure's moves: the arm swings up over a one-second dance, the body
// bobs while idle and sways while walking.
std::shared_ptr<AnimationClip> Clip(const std::string& name, bool loop, float length) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = name;
  clip->loop = loop;
  clip->root = "Figure";
  // The empty path is the clip's root, here the figure itself; other paths, such as "Body/Arm",
  // are relative to it.
  auto& body = clip->Track("");
  body.position.Add(0, {0, 0, 0});
  // The dance gets this track too, with both keys at zero. That is why a saved dance has two
  // tracks, with the arm second.
  body.position.Add(length, {0, name == "Idle" ? 0.1f : 0, name == "Walk" ? 0.2f : 0});
  if (name == "Dance") {
    auto& arm = clip->Track("Body/Arm");
    arm.rotation.Add(0, platform::math::Euler({0, 0, 0}));
    // Linear keys from 0 to 90 degrees let the tests work out the angle from the time: 45 at half
    // the length, 67.5 at three quarters.
    arm.rotation.Add(length, platform::math::Euler({0, 0, 90}));
  }
  return clip;
}

std::shared_ptr<AnimatorController> FigureController() {
  auto c = std::make_shared<AnimatorController>();
  c->AddParameter("Idle", AnimatorParameterType::kTrigger)
      .AddParameter("Dance", AnimatorParameterType::kTrigger)
      .AddParameter("Walk", AnimatorParameterType::kBool)
      .AddState("Idle", Clip("Idle", true, 2))
      .AddState("Dance", Clip("Dance", false, 1))
      .AddState("Walk", Clip("Walk", true, 0.8f));
  // The trigger is used up when this transition is taken, so one setting gives one dance. The last
  // number is a blend time of zero, so the next frame is already in the dance.
  c->AddTransition({"", "Dance", {{"Dance", ConditionMode::kIf}}, false, 1, 0});
  // Has no condition: it is taken when the dance has run its length, so the return to idle needs
  // no trigger.
  c->AddTransition({"Dance", "Idle", {}, true, 1, 0.1f});
  // This transition and the next test the same bool in opposite senses, so the walk lasts just as
  // long as the bool is true.
  c->AddTransition({"Idle", "Walk", {{"Walk", ConditionMode::kIf}}, false, 1, 0.1f});
  c->AddTransition({"Walk", "Idle", {{"Walk", ConditionMode::kIfNot}}, false, 1, 0.1f});
  return c;
}

// Builds Figure, Body and Arm under the names that the clips' track paths use; rename one and the
// arm track no longer finds its object. The hook then logs the states, so a test can check the
// whole sequence and not just the last state.
class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    figure = engine->CreateObject("Figure");
    GameObject* body = engine->CreateObject("Body", figure);
    arm = engine->CreateObject("Arm", body);
    animator = figure->AddComponent<Animator>();
    animator->set_controller(FigureController());
    // The states entered, in order, as the frames see them.
    engine->AddFrameHook(platform::FrameStage::kPostUpdate, [this] {
      // Adds a name only when it differs from the last one, so a state held for many frames is
      // listed once. A clip that loops without leaving its state adds nothing.
      if (visited.empty() || visited.back() != animator->currentStateName())
        visited.push_back(animator->currentStateName());
    });
  }
  float ArmAngle() { return arm->transform().localEulerAngles().z; }

  testing_support::TestEngine engine;
  GameObject* figure = nullptr;
  GameObject* arm = nullptr;
  Animator* animator = nullptr;
  std::vector<std::string> visited;
};

TEST_F(AnimationTest, EachDanceTriggerDancesOnceThenReturnsToIdle) {
  // Gives the hook frames in which to record the starting Idle, which the expected sequence begins
  // with.
  engine->RunFor(0.5);
  animator->SetTrigger("Dance");
  animator->SetTrigger("Dance");  // a trigger is set or not: still one dance
  engine->Step();
  EXPECT_EQ(animator->currentStateName(), "Dance");
  engine->RunFor(0.5);
  // The arm turns 90 degrees in a second, so the tolerance of 3 degrees allows for about 0.03 s of
  // frame timing.
  EXPECT_NEAR(ArmAngle(), 45, 3) << "half-way through the dance";
  // A trigger set while dancing waits for the way back to idle.
  animator->SetTrigger("Dance");
  // Brings the time since the first trigger past 1.2 s, so the one-second dance is over. The 3 s
  // that follow cover the second dance and its blend back, which must be finished for the last
  // check.
  engine->RunFor(0.7);
  engine->RunFor(3);
  EXPECT_EQ(animator->currentStateName(), "Idle");
  EXPECT_EQ(visited, (std::vector<std::string>{"Idle", "Dance", "Idle", "Dance", "Idle"}));
  EXPECT_FALSE(animator->IsInTransition());
}

TEST_F(AnimationTest, WalkHoldsTheWalkStateWhileItIsTrue) {
  engine->RunFor(0.2);
  animator->SetBool("Walk", true);
  // Twice the blend time of 0.1 s, so the change of state is complete when it is checked.
  engine->RunFor(0.2);
  EXPECT_EQ(animator->currentStateName(), "Walk");
  // The walk clip is 0.8 s long, so this passes its end three times; a wrap must not count as a
  // reason to leave the state.
  engine->RunFor(3);  // several loops of the walk
  EXPECT_EQ(animator->currentStateName(), "Walk");
  EXPECT_TRUE(animator->GetBool("Walk"));
  animator->SetBool("Walk", false);
  engine->RunFor(0.2);
  EXPECT_EQ(animator->currentStateName(), "Idle");
  EXPECT_EQ(visited, (std::vector<std::string>{"Idle", "Walk", "Idle"}));
}

TEST_F(AnimationTest, UnknownParametersAndStatesAreReportedAndIgnored) {
  animator->SetTrigger("Jump");
  animator->SetBool("Dance", true);  // a trigger, not a bool
  animator->Play("Fly");
  engine->RunFor(0.5);
  EXPECT_EQ(animator->currentStateName(), "Idle");
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "parameter \"Jump\" does not exist"));
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "parameter \"Dance\" does not exist with that type"));
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "no state \"Fly\""));
  // A disabled animator poses nothing.
  animator->set_enabled(false);
  // A trigger set while the animator is disabled is kept: nothing happens for the whole second,
  // then the first frame after enabling takes it.
  animator->SetTrigger("Dance");
  engine->RunFor(1);
  EXPECT_EQ(animator->currentStateName(), "Idle");
  animator->set_enabled(true);
  engine->Step();
  EXPECT_EQ(animator->currentStateName(), "Dance");
}

TEST_F(AnimationTest, ClipsTravelInPackagesAndPoseTheLoadedFigure) {
  auto dance = Clip("Dance", false, 1);
  auto idle = Clip("Idle", true, 2);
  std::string error;
  // The clips are handed over beside the tree they pose, and they come back in this order: the
  // dance at index 0, the idle at 1.
  platform::Bytes glb = platform::AssetPackage::Save({figure}, error, {dance.get(), idle.get()});
  ASSERT_FALSE(glb.empty()) << error;
  auto package = platform::AssetPackage::Parse(glb, error);
  ASSERT_TRUE(package) << error;
  auto clips = package->Animations(error);
  ASSERT_EQ(clips.size(), 2u) << error;
  EXPECT_EQ(clips[0]->name, "Dance");
  EXPECT_EQ(clips[0]->root, "Figure");
  EXPECT_FALSE(clips[0]->loop);
  EXPECT_TRUE(clips[1]->loop);
  EXPECT_FLOAT_EQ(clips[0]->length(), 1);
  ASSERT_EQ(clips[0]->tracks.size(), 2u);
  EXPECT_EQ(clips[0]->tracks[1].path, "Body/Arm");

  auto controller = std::make_shared<AnimatorController>();
  // With a single state and no parameters the dance starts by itself, so the copy needs no
  // trigger.
  controller->AddState("Dance", clips[0]);
  auto tmpl = package->LoadObject(*engine, "Figure", error);
  ASSERT_TRUE(tmpl) << error;
  GameObject* copy = engine->Instantiate(*tmpl);
  // The package keeps the tree, not its components: the copy gets its own animator.
  copy->AddComponent<Animator>()->set_controller(controller);
  engine->RunFor(0.75);
  // Three quarters of the one-second swing to 90 degrees gives 67.5. The path is looked up from
  // the copy, whose own name is not part of it.
  EXPECT_NEAR(copy->Find("Body/Arm")->transform().localEulerAngles().z, 67.5f, 3);

  // A clip that moves a part the package does not hold is refused.
  auto stray = Clip("Dance", false, 1);
  // Track paths start below the root, so this one means Figure/Tail, while the figure has only
  // Body and Arm. Save then returns no bytes and names the full path in the error.
  stray->Track("Tail").position.Add(0, {0, 0, 0});
  EXPECT_TRUE(platform::AssetPackage::Save({figure}, error, {stray.get()}).empty());
  EXPECT_NE(error.find("\"Figure/Tail\""), std::string::npos) << error;
}

TEST(AnimationClipTest, KeysInterpolateLinearlyOrHoldWhenStepped) {
  platform::Keyframes<Vec3> keys;
  keys.Add(0, {0, 0, 0});
  keys.Add(1, {10, 0, 0});
  keys.Add(3, {10, 4, 0});
  struct Case {
    float time;
    bool step;
    Vec3 expected;
  } cases[] = {{-1, false, {0, 0, 0}}, {0.25f, false, {2.5f, 0, 0}}, {2, false, {10, 2, 0}},
               {9, false, {10, 4, 0}}, {0.9f, true, {0, 0, 0}},     {2.5f, true, {10, 0, 0}}};
  for (const Case& c : cases) {
    // Times outside the keys give the nearest end key: -1 the first, 9 the last. Time 2 lies
    // half-way between the keys at 1 and 3, so y is half of 4; stepped, 2.5 still holds the key at
    // 1.
    Vec3 v = AnimationClip::Sample(keys, c.time, c.step);
    EXPECT_NEAR(glm::distance(v, c.expected), 0, 1e-5f) << c.time << (c.step ? " step" : "");
  }
}

}  // namespace
