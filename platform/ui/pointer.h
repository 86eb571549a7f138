// What a UI component answers to when a finger or the pointer presses,
// drags or taps it. The event system sends the events to the nearest
// component up from the element hit by the UI ray cast.
#pragma once

#include "platform/core/math.h"

namespace platform {

struct PointerEventData {
  int pointerId = 0;
  Vec2 position{0, 0};       // screen pixels, origin bottom-left
  Vec2 delta{0, 0};          // movement since the previous frame, screen pixels
  Vec2 pressPosition{0, 0};
  float canvasScale = 1;     // screen pixels per reference pixel
};

class PointerHandler {
 public:
  enum Interest { kPress = 1, kDrag = 2 };
  virtual ~PointerHandler() = default;
  virtual int pointerInterests() const = 0;
  virtual void OnPointerDown(const PointerEventData&) {}
  virtual void OnPointerUp(const PointerEventData&) {}
  virtual void OnPointerClick(const PointerEventData&) {}
  virtual void OnBeginDrag(const PointerEventData&) {}
  virtual void OnDrag(const PointerEventData&) {}
  virtual void OnEndDrag(const PointerEventData&) {}
};

}  // namespace platform
