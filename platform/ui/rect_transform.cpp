/*
 * Turns anchors, pivot and size delta into rectangles: LocalRect gives the extent around the pivot
 * and PivotInParent the pivot's place, so adding the two yields the element's unscaled, unrotated
 * rectangle in its parent's space.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>

namespace platform {

Rect Rect::Intersect(const Rect& o) const {
  float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  float x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  anchoredPosition = {0, 0};
  sizeDelta = {0, 0};
}

void RectTransform::Place(Vec2 anchor, Vec2 position, Vec2 size) {
  anchorMin = anchorMax = anchor;
  anchoredPosition = position;
  sizeDelta = size;
}

Rect RectTransform::LocalRect(Vec2 parent_size) const {
  // Anchors at one point cancel the parent term, leaving sizeDelta as the size; full stretch in a
  // 400-wide parent with sizeDelta.x -20 gives 380.
  Vec2 size = (anchorMax - anchorMin) * parent_size + sizeDelta;
  return {-size.x * pivot.x, -size.y * pivot.y, size.x, size.y};
}

Vec2 RectTransform::PivotInParent(const Rect& parent) const {
  Vec2 parent_size{parent.width, parent.height};
  Vec2 origin{parent.x, parent.y};
  Vec2 a0 = origin + parent_size * anchorMin;
  Vec2 a1 = origin + parent_size * anchorMax;
  return a0 + (a1 - a0) * pivot + anchoredPosition;
}

}  // namespace platform
