// The primary pointer: the one place on the screen that "the finger" means
// when code asks whether the user is holding the screen and where. It is
// the first finger while one is down, else the mouse pointer and its left
// button. The window's left button and the UI driver's touches arrive as
// fingers, so this reads them too.
#pragma once

#include "platform/core/input.h"
#include "platform/core/math.h"

namespace platform {

struct PrimaryPointer {
  bool held = false;
  Vec2 position{0, 0};  // screen pixels, origin bottom-left
};

PrimaryPointer PrimaryPointerOf(const Input& input);

}  // namespace platform
