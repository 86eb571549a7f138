// Tweens on the virtual clock: curves, loops, callbacks and their targets.
#include <gtest/gtest.h>

#include "platform/tween/tween_manager.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::Ease;
using platform::LoopType;
using platform::Vec3;

namespace {

// Checks the easing curves by themselves, then runs tweens on an engine whose clock the tests
// advance with Step and RunFor. A tween is started through the manager, given its curve, delay,
// loops and callbacks by chained calls, and then judged by the value it leaves and by the
// manager's count. A tween leaves that count when it finishes, is killed or loses its target.
TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOneAndIsFoundByName) {
  // The loop walks the enum's values from 0 to kInOutBounce, so a curve placed after that one
  // would go untested.
  for (int i = 0; i <= static_cast<int>(Ease::kInOutBounce); ++i) {
    Ease e = static_cast<Ease>(i);
    EXPECT_EQ(platform::Evaluate(e, 0), 0) << platform::EaseName(e);
    EXPECT_EQ(platform::Evaluate(e, 1), 1) << platform::EaseName(e);
    EXPECT_EQ(platform::EaseFromName(platform::EaseName(e)), e);
  }
  // The lookup takes names with an "ease" in front and in other letter case, and gives an empty
  // result for unknown ones.
  EXPECT_EQ(platform::EaseFromName("easeOutElastic"), Ease::kOutElastic);
  EXPECT_EQ(platform::EaseFromName("outcubic"), Ease::kOutCubic);
  EXPECT_FALSE(platform::EaseFromName("Wobbly"));
  EXPECT_FLOAT_EQ(platform::Evaluate(Ease::kLinear, 0.25f), 0.25f);
  // Cubic ease-out is 1 - (1 - t)³, so 0.5 gives 1 - 0.125.
  EXPECT_FLOAT_EQ(platform::Evaluate(Ease::kOutCubic, 0.5f), 0.875f);
  EXPECT_GT(platform::Evaluate(Ease::kOutElastic, 0.2f), 1.0f);  // it overshoots
}

class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    // A second scene to switch to, which leaves behind the object created below.
    testing_support::RegisterEmptyScene(*engine, "B");
    object = engine->CreateObject("o");
  }
  platform::TweenManager& tweens() { return engine->tweens(); }
  testing_support::TestEngine engine;
  platform::GameObject* object = nullptr;
};

TEST_F(TweenTest, AMoveReachesItsEndExactlyAtItsDuration) {
  tweens().Move(object->transform(), {10, 0, 0}, 1.0f).SetEase(Ease::kLinear);
  engine->RunFor(0.5);
  EXPECT_NEAR(object->transform().position().x, 5, 1e-3);
  // 1.1 s have now passed, beyond the duration. The end value must be set exactly, not approached,
  // so the next check has no tolerance.
  engine->RunFor(0.6);
  EXPECT_EQ(object->transform().position(), Vec3(10, 0, 0));
  EXPECT_EQ(tweens().Count(), 0);
}

TEST_F(TweenTest, OneAxisMovesLeaveTheOthersAlone) {
  object->transform().SetPosition({1, 10, 3});
  tweens().MoveAxis(object->transform(), 1, 0, 0.2f);
  // The tween must write y alone at each update. Writing back a whole position remembered from the
  // start would return x and z to 1 and 3.
  object->transform().SetPosition({5, 10, 7});  // moved by something else meanwhile
  engine->RunFor(0.3);
  EXPECT_EQ(object->transform().position(), Vec3(5, 0, 7));
}

TEST_F(TweenTest, AYoyoGoesThereAndBackOnceALoop) {
  std::vector<float> at_ends;
  auto* rect = object->AddComponent<platform::RectTransform>();
  rect->anchoredPosition = {0, 0};
  // Each of the two loops is one leg of 0.5 s, out and then back. At 0.75 s the value is half-way
  // back at 50, and completion comes once, after the second leg, with the value at 0.
  tweens().AnchorPosition(*rect, {100, 0}, 0.5f).SetEase(Ease::kLinear).SetLoops(2, LoopType::kYoyo)
      .OnComplete([&] { at_ends.push_back(rect->anchoredPosition.x); });
  engine->RunFor(0.5);
  EXPECT_NEAR(rect->anchoredPosition.x, 100, 1e-3);
  engine->RunFor(0.25);
  EXPECT_NEAR(rect->anchoredPosition.x, 50, 1.0);
  engine->RunFor(0.3);
  EXPECT_EQ(at_ends, std::vector<float>{0});
}

TEST_F(TweenTest, EndlessRestartLoopsKeepGoingUntilKilled) {
  tweens().Scale(object->transform(), {2, 2, 2}, 0.1f).SetLoops(-1);
  // Long enough for about ten passes of 0.1 s.
  engine->RunFor(1.0);
  EXPECT_EQ(tweens().CountFor(object), 1);
  tweens().KillTarget(object);
  EXPECT_EQ(tweens().Count(), 0);
}

TEST_F(TweenTest, DelayUpdateAndCompletionCallbacksComeInOrder) {
  std::vector<std::string> calls;
  // Stays at -1 until the tween first writes, which shows that nothing is written during the
  // delay.
  float value = -1;
  tweens()
      .Value(object, 0, 1, 0.1f, [&](float v) { value = v; })
      .SetDelay(0.5f)
      .OnUpdate([&] { calls.push_back("update"); })
      .OnComplete([&] { calls.push_back("complete"); });
  engine->RunFor(0.45);
  EXPECT_EQ(value, -1);  // still waiting
  EXPECT_TRUE(calls.empty());
  // 0.95 s in total, past the 0.5 s delay and the 0.1 s run. The last update must come directly
  // before completion, so that the callback sees the final value.
  engine->RunFor(0.5);
  EXPECT_EQ(value, 1);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.back(), "complete");
  EXPECT_EQ(calls[calls.size() - 2], "update");
}

TEST_F(TweenTest, KillingWithCompleteJumpsToTheEnd) {
  bool completed = false;
  auto tween = tweens().Move(object->transform(), {4, 0, 0}, 5.0f).OnComplete([&] { completed = true; });
  // One frame of a 5 s tween, so the end position can only come from the kill.
  engine->Step();
  tween.Kill(/*complete=*/true);
  EXPECT_TRUE(completed);
  EXPECT_EQ(object->transform().position(), Vec3(4, 0, 0));
  EXPECT_FALSE(tween.active());
}

TEST_F(TweenTest, KillTargetStopsTheTweensOfAnObjectAndItsComponents) {
  auto* image = object->AddComponent<platform::Image>();
  auto* other = engine->CreateObject("other");
  // One tween targets the Image and one the transform; both belong to `object`, so killing by
  // object leaves just the tween on `other`.
  tweens().Fade(*image, platform::Color::Clear(), 1.0f);
  tweens().MoveLocal(object->transform(), {1, 1, 1}, 1.0f);
  tweens().MoveLocal(other->transform(), {1, 1, 1}, 1.0f);
  tweens().KillTarget(object);
  EXPECT_EQ(tweens().Count(), 1);
  tweens().KillAll();
  EXPECT_EQ(tweens().Count(), 0);
}

TEST_F(TweenTest, ATweenEndsWithItsTarget) {
  bool completed = false;
  tweens().Move(object->transform(), {4, 0, 0}, 1.0f).OnComplete([&] { completed = true; });
  engine->scenes().LoadScene("B");
  // Twice the tween's duration, so a completion that was merely late would show up too.
  engine->RunFor(2.0);
  EXPECT_FALSE(completed);
  EXPECT_EQ(tweens().Count(), 0);
}

TEST_F(TweenTest, ColoursFadeComponentByComponent) {
  auto* image = object->AddComponent<platform::Image>();
  image->color = {1, 1, 1, 1};
  // The fade runs on all four channels, so red falls along with alpha.
  tweens().Fade(*image, {0, 0, 0, 0}, 1.0f).SetEase(Ease::kLinear);
  engine->RunFor(0.5);
  EXPECT_NEAR(image->color.a, 0.5f, 0.02f);
  EXPECT_NEAR(image->color.r, 0.5f, 0.02f);
}

}  // namespace
