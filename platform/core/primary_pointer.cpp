#include "platform/core/primary_pointer.h"

namespace platform {

PrimaryPointer PrimaryPointerOf(const Input& input) {
  if (input.touchCount() > 0) {
    const Touch& first = input.GetTouch(0);
    // A finger lifted in this frame still has its place but is not held.
    return {first.phase != TouchPhase::kEnded && first.phase != TouchPhase::kCanceled,
            first.position};
  }
  return {input.GetMouseButton(0), input.pointerPosition()};
}

}  // namespace platform
