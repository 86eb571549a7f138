// VerticalLayout: stacks its active children from its top edge down, each
// at its own height with `spacing` between, before the frame is drawn; with
// fitHeight it takes the height of the stack (a scroll view's content that
// grows with its list; its top and bottom anchors must be the same).
// Children keep their own horizontal anchors.
#pragma once

#include "platform/core/component.h"

namespace platform {

class VerticalLayout : public ComponentBase<VerticalLayout> {
 public:
  float spacing = 0;
  float paddingTop = 0;
  float paddingBottom = 0;
  bool fitHeight = false;

  // Places the children now (also done every frame).
  void Arrange();
  void LateUpdate() override { Arrange(); }
};

}  // namespace platform
