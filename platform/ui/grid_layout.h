// GridLayout: places the active children of its object in equal cells, from
// its top-left corner: along rows of `count` cells (kRows), or down columns
// of `count` cells (kColumns, for a strip that scrolls sideways). With
// fitContent it also sizes its own rectangle to hold them (its height for
// rows, its width for columns), so that a scroll view over it knows how far
// it reaches. It arranges once per frame after the updates (LateUpdate),
// only when its children or its settings changed, and when it is shown;
// Arrange() does it at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const Padding&) const = default;
};

class GridLayout : public ComponentBase<GridLayout> {
 public:
  enum class Fill { kRows, kColumns };

  Vec2 cellSize{200, 200};
  Vec2 spacing{0, 0};
  Padding padding;
  Fill fill = Fill::kRows;
  int count = 1;  // cells per row (kRows) or per column (kColumns), at least 1
  bool fitContent = true;

  void Arrange();
  // Shown again (a panel opened), its cells are in place before any frame
  // draws them.
  void OnEnabled() override { Arrange(); }
  void LateUpdate() override;

 private:
  // What the arrangement depends on; compared every frame, so it is made
  // without allocating.
  struct Snapshot {
    Vec2 cell, spacing;
    Padding padding;
    Fill fill;
    int count;
    bool fit;
    size_t children;   // active ones
    uint64_t order;    // a hash of them, in order
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Take() const;
  Snapshot last_{};
  bool arranged_ = false;
};

}  // namespace platform
