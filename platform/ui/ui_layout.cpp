/*
 * Works out where elements lie by chaining affine maps from the root canvas down. RootFrame sets
 * the canvas units and the screen-sized rectangle, and ChildFrame derives a child's map and
 * rectangle from its parent's. ComputeFrame runs that chain for one object, while WalkCanvas runs
 * it down the tree, narrows the clip at masks and hands the frames to a callback. Canvas space has
 * its origin at the screen's lower-left corner; multiplying by the frame's scale gives pixels.
 */
#include "platform/ui/ui_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

glm::mat3 Translate(Vec2 t) {
  glm::mat3 m(1.0f);
  // glm matrices are column-major, so the third column holds the translation.
  m[2] = glm::vec3(t, 1.0f);
  return m;
}

// The element's turn in the screen plane and its x/y scale. UI elements
// turn about z only; the screen-plane part of any other rotation is taken.
glm::mat3 RotateScale(const Transform& t) {
  Quat q = t.localRotation();
  Vec3 scale = t.localScale();
  glm::mat3 m(1.0f);
  // The constructor takes w first, so this is the identity turn, and the scale alone fills the
  // diagonal.
  if (q == Quat(1, 0, 0, 0)) {
    m[0][0] = scale.x;
    m[1][1] = scale.y;
    return m;
  }
  glm::mat3 r = glm::mat3_cast(q);
  m[0] = glm::vec3(r[0][0] * scale.x, r[0][1] * scale.x, 0);
  m[1] = glm::vec3(r[1][0] * scale.y, r[1][1] * scale.y, 0);
  return m;
}

// The root canvas's own frame: its rectangle is the whole screen.
UiFrame RootFrame(const Canvas& canvas, Vec2 screen_size) {
  UiFrame f;
  f.scale = CanvasScale(canvas, screen_size);
  Vec2 size = screen_size / f.scale;
  // The root's own space is centred on its pivot; shifting by half the size puts the lower-left
  // corner at (0, 0). A 540 x 960 screen at scale 0.5 gives a 1080 x 1920 canvas.
  f.to_canvas = Translate(size * 0.5f);
  f.local = {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
  f.canvas = &canvas;
  f.valid = true;
  return f;
}

UiFrame ChildFrame(const UiFrame& parent, const GameObject& child) {
  UiFrame f = parent;
  const auto* rt = child.FindByRole<RectTransform>();
  if (!rt) {
    // Without a rectangle of its own an object fills its parent.
    f.to_canvas = parent.to_canvas * RotateScale(child.transform());
    return f;
  }
  Vec2 pivot = rt->PivotInParent(parent.local);
  f.local = rt->LocalRect({parent.local.width, parent.local.height});
  // Read from right to left: scale and turn about the child's pivot, move that pivot to its place
  // in the parent, then apply the parent's map. Another order would make the pivot's offset turn
  // or scale with the child.
  f.to_canvas = parent.to_canvas * Translate(pivot) * RotateScale(child.transform());
  return f;
}

bool CanvasOn(const GameObject& o) {
  const auto* c = o.FindByRole<Canvas>();
  return !c || c->enabled();
}

// The frame's rectangle as a box in canvas space.
Rect CanvasBox(const UiFrame& frame) {
  // All four corners are mapped because a turned element's extremes can come from any of them.
  Vec2 corners[4] = {{frame.local.x, frame.local.y},
                     {frame.local.x + frame.local.width, frame.local.y},
                     {frame.local.x, frame.local.y + frame.local.height},
                     {frame.local.x + frame.local.width, frame.local.y + frame.local.height}};
  Vec2 lo(1e30f), hi(-1e30f);
  for (Vec2 c : corners) {
    Vec2 p = frame.ToCanvas(c);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool Overlaps(const Rect& a, const Rect& b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// Under a mask, an element wholly outside the mask's rectangle is skipped
// with everything under it: a long scrolled list costs only what shows.
void Walk(const GameObject& object, const UiFrame& frame, Rect clip, bool masked,
          const std::function<void(const UiVisit&)>& visit) {
  // The visit comes before the mask narrows the clip, so a mask's own graphic is bound by outer
  // masks only. The frame lives on the stack, so a callback must copy what it wants to keep.
  visit({&object, &frame, clip});
  if (object.FindByRole<Mask>()) {
    clip = clip.Intersect(CanvasBox(frame));
    masked = true;
  }
  for (const auto& child : object.children()) {
    if (!child->activeInHierarchy() || !CanvasOn(*child)) continue;
    UiFrame child_frame = ChildFrame(frame, *child);
    if (masked && !Overlaps(CanvasBox(child_frame), clip)) continue;
    Walk(*child, child_frame, clip, masked, visit);
  }
}

}  // namespace

float CanvasScale(const Canvas& canvas, Vec2 screen_size) {
  // At least one pixel is assumed, which keeps the logarithms below finite on a zero-sized screen.
  float w = std::max(1.0f, screen_size.x) / canvas.referenceResolution.x;
  float h = std::max(1.0f, screen_size.y) / canvas.referenceResolution.y;
  float m = std::clamp(canvas.matchWidthOrHeight, 0.0f, 1.0f);
  // Blending logarithms makes opposite ratios cancel: w = 2 and h = 0.5 at m = 0.5 give 1, where a
  // plain average would give 1.25.
  return std::exp2(std::log2(w) * (1 - m) + std::log2(h) * m);
}

Vec2 UiFrame::ToCanvas(Vec2 p) const { return Vec2(to_canvas * glm::vec3(p, 1.0f)); }

Vec2 UiFrame::ToLocal(Vec2 p) const {
  return Vec2(glm::inverse(to_canvas) * glm::vec3(p, 1.0f));
}

Rect UiFrame::ScreenRect() const {
  Vec2 lo(1e30f), hi(-1e30f);
  for (Vec2 c : {Vec2(local.x, local.y), Vec2(local.x + local.width, local.y),
                 Vec2(local.x, local.y + local.height),
                 Vec2(local.x + local.width, local.y + local.height)}) {
    Vec2 p = ToCanvas(c) * scale;
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Vec2 UiFrame::ScreenCenter() const { return ToCanvas(local.center()) * scale; }

UiFrame ComputeFrame(const GameObject& object, Vec2 screen_size) {
  std::vector<const GameObject*> chain;
  const GameObject* root_canvas = nullptr;
  for (const GameObject* o = &object; o; o = o->parent()) {
    chain.push_back(o);
    // Later matches overwrite earlier ones, so the outermost canvas wins and nested canvases are
    // laid out as ordinary children.
    if (o->FindByRole<Canvas>()) root_canvas = o;
  }
  if (!root_canvas) return {};
  while (chain.back() != root_canvas) chain.pop_back();
  UiFrame frame = RootFrame(*root_canvas->FindByRole<Canvas>(), screen_size);
  // Starts at the entry before the root, whose frame is already made, and works down to the object
  // itself at index 0.
  for (size_t i = chain.size() - 1; i-- > 0;) frame = ChildFrame(frame, *chain[i]);
  return frame;
}

void WalkCanvas(const Canvas& canvas, Vec2 screen_size,
                const std::function<void(const UiVisit&)>& visit) {
  const GameObject& root = canvas.gameObject();
  if (!root.activeInHierarchy() || !canvas.enabled()) return;
  UiFrame frame = RootFrame(canvas, screen_size);
  Walk(root, frame, frame.local.width > 0 ? Rect{0, 0, frame.local.width, frame.local.height}
                                          : Rect{},
       false, visit);
}

}  // namespace platform
