/*
 * Walks the children in order with a running distance from the top edge and pins each one's top
 * there.
 */
#include "platform/ui/vertical_layout.h"

#include "platform/core/game_object.h"
#include "platform/ui/rect_transform.h"

namespace platform {

void VerticalLayout::Arrange() {
  float y = paddingTop;
  bool first = true;
  for (const auto& child : gameObject().children()) {
    if (!child->activeSelf()) continue;
    auto* rect = child->GetComponent<RectTransform>();
    if (!rect) continue;
    // With paddingTop 10, spacing 5 and heights 40 and 30, the tops lie 10 and 55 down and y ends
    // at 85.
    if (!first) y += spacing;
    first = false;
    rect->anchorMin.y = rect->anchorMax.y = 1;
    rect->pivot.y = 1;
    rect->anchoredPosition.y = -y;
    y += rect->sizeDelta.y;
  }
  if (!fitHeight) return;
  if (auto* own = gameObject().GetComponent<RectTransform>()) own->sizeDelta.y = y + paddingBottom;
}

}  // namespace platform
