/*
 * Lays out children from a snapshot of the settings and the active children. LateUpdate compares a
 * fresh snapshot with the stored one and calls Arrange on a difference; Arrange stores its own
 * first, so a direct call is not repeated later in the frame. A child moved by other code does not
 * alter the snapshot.
 */
#include "platform/ui/grid_layout.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/ui/rect_transform.h"

namespace platform {

GridLayout::Snapshot GridLayout::Take() const {
  Snapshot s{cellSize, spacing, padding, fill, count, fitContent, 0, 1469598103934665603ull};
  for (const auto& child : gameObject().children()) {
    if (!child->activeSelf() || child->destroyPending()) continue;
    ++s.children;
    // Mixing by xor and then multiplying makes the result depend on order, so swapped siblings
    // trigger a new layout.
    s.order = (s.order ^ reinterpret_cast<uintptr_t>(child.get())) * 1099511628211ull;
  }
  return s;
}

void GridLayout::LateUpdate() {
  Snapshot now = Take();
  if (arranged_ && now == last_) return;
  Arrange();
}

void GridLayout::Arrange() {
  last_ = Take();
  arranged_ = true;
  const int per_line = std::max(1, count);
  int index = 0;
  for (const auto& child : gameObject().children()) {
    if (!child->activeSelf() || child->destroyPending()) continue;
    auto* rect = child->GetComponent<RectTransform>();
    if (!rect) continue;
    const int along = index % per_line, line = index / per_line;
    const int column = fill == Fill::kRows ? along : line;
    const int row = fill == Fill::kRows ? line : along;
    rect->anchorMin = rect->anchorMax = {0, 1};
    rect->pivot = {0.5f, 0.5f};
    rect->sizeDelta = cellSize;
    // With 200-unit cells, spacing 10, no padding and three per row, index 4 is column 1, row 1:
    // its centre lies at (310, -310).
    rect->anchoredPosition = {padding.left + column * (cellSize.x + spacing.x) + cellSize.x * 0.5f,
                              -(padding.top + row * (cellSize.y + spacing.y) + cellSize.y * 0.5f)};
    ++index;
  }
  if (!fitContent) return;
  auto* own = gameObject().GetComponent<RectTransform>();
  if (!own) return;
  // Rounds up: 7 cells at 3 per line need 3 lines, and no cells need 0.
  const int lines = (index + per_line - 1) / per_line;
  auto extent = [](int cells, float cell, float gap) {
    return cells > 0 ? cells * cell + (cells - 1) * gap : 0.0f;
  };
  if (fill == Fill::kRows) {
    own->sizeDelta.y = padding.top + padding.bottom + extent(lines, cellSize.y, spacing.y);
  } else {
    own->sizeDelta.x = padding.left + padding.right + extent(lines, cellSize.x, spacing.x);
  }
}

}  // namespace platform
