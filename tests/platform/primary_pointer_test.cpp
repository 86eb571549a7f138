// The primary pointer: the first finger while one is down, else the mouse.
#include <gtest/gtest.h>

#include "platform/core/input.h"
#include "platform/core/primary_pointer.h"

using platform::Input;
using platform::PrimaryPointerOf;
using platform::Vec2;

namespace {

// Feeds mouse and touch events to a bare Input, calls BeginFrame so that they become the current
// frame's state, then checks the pointer PrimaryPointerOf derives from it. The table gives each
// case its own Input, so no finger or button carries over. A finger wins over a held mouse button,
// and only button 0 counts as held.
TEST(PrimaryPointerTest, IsTheFirstFingerElseTheMouse) {
  struct Case {
    const char* name;
    void (*events)(Input&);
    bool held;
    Vec2 position;
  };
  const Case cases[] = {
      {"nothing",
       [](Input& i) {
         i.PointerMove({40, 50});
       },
       false,
       {40, 50}},
      {"the mouse button",
       [](Input& i) {
         i.PointerMove({40, 50}), i.PointerButton(0, true);
       },
       true,
       {40, 50}},
      {"another mouse button",
       [](Input& i) {
         i.PointerMove({40, 50}), i.PointerButton(1, true);
       },
       false,
       {40, 50}},
      {"a finger",
       [](Input& i) {
         i.TouchDown(3, {300, 600});
       },
       true,
       {300, 600}},
      {"a finger over the mouse",
       [](Input& i) {
         i.PointerMove({40, 50}), i.PointerButton(0, true), i.TouchDown(0, {300, 600});
       },
       true,
       {300, 600}},
      {"the lower finger of two",
       [](Input& i) {
         // Finger 2 lands first, yet finger 1's place is expected: the lowest id decides, not the
         // order of landing.
         i.TouchDown(2, {10, 20}), i.TouchDown(1, {500, 900});
       },
       true,
       {500, 900}},
  };
  for (const Case& c : cases) {
    Input input;
    c.events(input);
    input.BeginFrame();
    platform::PrimaryPointer p = PrimaryPointerOf(input);
    EXPECT_EQ(p.held, c.held) << c.name;
    EXPECT_EQ(p.position, c.position) << c.name;
  }
}

TEST(PrimaryPointerTest, AFingerLiftedThisFrameKeepsItsPlaceButIsNotHeld) {
  Input input;
  input.TouchDown(0, {100, 200});
  input.BeginFrame();
  // The lift brings its own position, which replaces that of the touch-down.
  input.TouchUp(0, {120, 210});
  input.BeginFrame();
  platform::PrimaryPointer p = PrimaryPointerOf(input);
  EXPECT_FALSE(p.held);
  EXPECT_EQ(p.position, Vec2(120, 210));
  // A lifted finger is reported for one frame only; this BeginFrame drops it.
  input.BeginFrame();
  EXPECT_EQ(input.touchCount(), 0);
}

}  // namespace
