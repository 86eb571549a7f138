// Where UI elements are on the screen: the frame (an affine map from the
// element's own space to its canvas) of each object under a canvas, and the
// walk over a canvas in drawing order.
#pragma once

#include <functional>
#include <glm/mat3x3.hpp>

#include "platform/core/game_object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace platform {

// Screen pixels per reference pixel for a canvas on a screen of this size.
float CanvasScale(const Canvas& canvas, Vec2 screen_size);

struct UiFrame {
  glm::mat3 to_canvas{1.0f};  // element space (pivot at origin) -> canvas space
  Rect local;                 // the element's rectangle in its own space
  float scale = 1;            // screen pixels per canvas unit
  const Canvas* canvas = nullptr;
  bool valid = false;         // false when the object is under no canvas

  Vec2 ToCanvas(Vec2 local_point) const;
  Vec2 ToLocal(Vec2 canvas_point) const;
  // The rectangle's bounding box in screen pixels.
  Rect ScreenRect() const;
  Vec2 ScreenCenter() const;
};

// The frame of one object, walking up to its root canvas.
UiFrame ComputeFrame(const GameObject& object, Vec2 screen_size);

struct UiVisit {
  const GameObject* object;
  const UiFrame* frame;
  Rect clip;  // canvas space; the ray cast and drawing stay inside it
};

// Visits every active object of a root canvas in drawing order (parents
// before children, earlier siblings before later ones), skipping disabled
// canvases and their subtrees.
void WalkCanvas(const Canvas& canvas, Vec2 screen_size,
                const std::function<void(const UiVisit&)>& visit);

}  // namespace platform
