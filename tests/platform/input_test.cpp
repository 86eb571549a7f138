// Injected input as the frames see it.
#include <gtest/gtest.h>

#include "platform/core/input.h"

using platform::Input;
using platform::Key;
using platform::TouchPhase;
using platform::Vec2;

// Injected events are queued and become readable only at the next BeginFrame, so the tests here
// step frames by hand. PressKey queues a press and its release together; the release must wait one
// frame, or the key would never read as down.
TEST(Input, APressBetweenFramesIsDownInOneFrameAndUpInTheNext) {
  Input input;
  input.PressKey(Key::kEscape);
  input.BeginFrame();
  EXPECT_TRUE(input.GetKeyDown(Key::kEscape));
  EXPECT_TRUE(input.GetKey(Key::kEscape));
  EXPECT_FALSE(input.GetKeyUp(Key::kEscape));
  input.BeginFrame();
  EXPECT_FALSE(input.GetKeyDown(Key::kEscape));
  EXPECT_TRUE(input.GetKeyUp(Key::kEscape));
  input.BeginFrame();
  EXPECT_FALSE(input.GetKey(Key::kEscape));
  EXPECT_FALSE(input.GetKeyUp(Key::kEscape));
}

TEST(Input, AHeldKeyIsDownOnlyInItsFirstFrame) {
  Input input;
  input.KeyDown(Key::kW);
  input.BeginFrame();
  // The second BeginFrame has no new event to apply: it ends the down edge but keeps the key held,
  // since no release was injected.
  input.BeginFrame();
  EXPECT_TRUE(input.GetKey(Key::kW));
  EXPECT_FALSE(input.GetKeyDown(Key::kW));
}

TEST(Input, ADragReportsItsMovementFrameByFrame) {
  Input input;
  input.TouchDown(0, {100, 100});
  input.TouchMove(0, {110, 100});  // the first move is seen in the next frame
  input.BeginFrame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::kBegan);
  // Nothing was injected since the last frame, so this delivers the move held back behind the
  // touch's beginning: 110 - 100 gives a delta of 10.
  input.BeginFrame();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::kMoved);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, Vec2(10, 0));
  input.BeginFrame();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::kStationary);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, Vec2(0, 0));
  input.TouchUp(0, {110, 100});
  input.BeginFrame();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::kEnded);
  // An ended touch stays listed for one frame, so that its end can be read, and is then removed.
  input.BeginFrame();
  EXPECT_EQ(input.touchCount(), 0);
}

TEST(Input, TwoFingersOfAPinchMoveInTheSameFrame) {
  Input input;
  input.TouchDown(0, {100, 500});
  input.TouchDown(1, {300, 500});
  input.BeginFrame();
  EXPECT_EQ(input.touchCount(), 2);
  input.TouchMove(0, {120, 500});
  input.TouchMove(1, {280, 500});
  // Each finger's move is applied in this one frame: 120 - 100 = 20 and 280 - 300 = -20.
  input.BeginFrame();
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, Vec2(20, 0));
  EXPECT_EQ(input.GetTouch(1).deltaPosition, Vec2(-20, 0));
}

TEST(Input, ATapBetweenFramesIsSeenDownThenLifted) {
  Input input;
  input.TouchDown(3, {10, 10});
  input.TouchUp(3, {10, 10});
  input.BeginFrame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::kBegan);
  // GetTouch takes a position in the list, not a finger id: finger 3 is found at index 0.
  EXPECT_EQ(input.GetTouch(0).fingerId, 3);
  input.BeginFrame();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::kEnded);
}

TEST(Input, MouseAxesFollowThePointer) {
  Input input;
  input.PointerMove({100, 100});
  input.BeginFrame();
  input.PointerMove({130, 90});
  // The first frame set the starting point, so the pointer moved by (30, -10). The axes give a
  // tenth of that, with the sign of y kept.
  input.BeginFrame();
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 3.0f);
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse Y"), -1.0f);
  input.SetAxis("Horizontal", 0.5f);
  EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f);
  EXPECT_FLOAT_EQ(input.GetAxis("Unknown"), 0.0f);
}

TEST(Input, KeyNamesAreReadCaseInsensitively) {
  EXPECT_EQ(platform::KeyFromName("Escape"), Key::kEscape);
  EXPECT_EQ(platform::KeyFromName("back"), Key::kEscape);
  EXPECT_EQ(platform::KeyFromName("left shift"), Key::kLeftShift);
  EXPECT_EQ(platform::KeyFromName("W"), Key::kW);
  EXPECT_EQ(platform::KeyFromName("7"), Key::k7);
  EXPECT_FALSE(platform::KeyFromName("hyper"));
  EXPECT_EQ(platform::KeyName(Key::kSpace), "space");
}
