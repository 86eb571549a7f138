// RectTransform: the screen rectangle of a UI element, placed in its parent's
// rectangle by anchors, pivot, anchored position and size delta, in the
// reference pixels of the canvas (a 1080 x 1920 portrait screen, scaled to
// the real one). Scale and rotation about the pivot come from the object's
// Transform (local scale x/y, rotation about z).
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the lower-left corner
  bool Contains(Vec2 p) const {
    return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
  }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  Rect Intersect(const Rect& o) const;
  bool operator==(const Rect&) const = default;
};

class RectTransform : public ComponentBase<RectTransform> {
 public:
  RectTransform() { TakeRole(this); }
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  // Fills the parent (anchors at the corners, no size delta).
  void Stretch();
  // Anchored at one point of the parent (0..1 each) with a fixed size.
  void Place(Vec2 anchor, Vec2 position, Vec2 size);

  // The rectangle in its own space (pivot at the origin), given the size of
  // the parent's rectangle.
  Rect LocalRect(Vec2 parent_size) const;
  // Where the pivot lies in the parent's space (parent pivot at the origin).
  Vec2 PivotInParent(const Rect& parent_local_rect) const;
};

}  // namespace platform
