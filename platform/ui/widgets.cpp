/*
 * Holds the behaviour of the controls: each keeps its own value, updates the elements that show it
 * and notifies listeners. Pointer positions arrive in screen pixels, so Slider and Joystick fetch
 * their frame from UiSystem, divide by its scale and map the point into their own space.
 * ScrollRect moves its content and then pulls it back over the viewport. Slider can pass a drag on
 * to an enclosing ScrollRect, which it remembers until the drag ends or a new press is taken.
 */
#include "platform/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine_core.h"
#include "platform/core/game_object.h"
#include "platform/ui/ui_system.h"

namespace platform {

void Canvas::OnEnabled() { core().service<UiSystem>().AddCanvas(this); }

void Canvas::OnDisabled() { core().service<UiSystem>().RemoveCanvas(this); }

bool Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

void Toggle::SetIsOn(bool on) {
  // Setting the current state again is silent, so a listener that sets the same value back does
  // not loop.
  if (is_on_ == on) return;
  is_on_ = on;
  if (onValueChanged) onValueChanged(on);
}

void InputField::ShowText() {
  if (Text* t = textComponent.get()) t->text = text_;
  // The hint is switched only when its state has to change, not on each keystroke.
  if (GameObject* hint = placeholder.get(); hint && hint->activeSelf() != text_.empty())
    hint->SetActive(text_.empty());
}

void InputField::SetText(std::string text) {
  text_ = std::move(text);
  ShowText();
  if (onValueChanged) onValueChanged(text_);
  // Listeners hear the change first and the end of the edit second; focus itself is left as it
  // was.
  EndEdit();
}

void InputField::Append(const std::string& typed) {
  if (!interactable) return;
  text_ += typed;
  ShowText();
  if (onValueChanged) onValueChanged(text_);
}

void InputField::EndEdit() {
  if (onEndEdit) onEndEdit(text_);
}

void InputField::OnPointerClick(const PointerEventData&) {
  if (interactable && isActiveAndEnabled()) core().service<UiSystem>().Focus(this);
}

void ScrollRect::OnDrag(const PointerEventData& e) {
  // Converts screen to reference pixels: 30 pixels at scale 1.5 move the content by 20.
  Scroll(e.delta / e.canvasScale);
}

void ScrollRect::Scroll(Vec2 delta) {
  RectTransform* c = content.get();
  if (!c) return;
  if (!horizontal) delta.x = 0;
  if (!vertical) delta.y = 0;
  c->anchoredPosition += delta;
  // Keep the content over the viewport: pinned at the top-left when it is
  // smaller, never showing an edge when it is larger.
  GameObject* view = viewport ? &viewport->gameObject() : &gameObject();
  // The correction below compares both rectangles in the view's space, which holds only for a
  // direct child; other content moves without limits.
  if (c->gameObject().parent() != view) return;
  UiFrame vf = core().service<UiSystem>().FrameOf(*view);
  if (!vf.valid) return;
  Rect v = vf.local;
  Vec2 pivot = c->PivotInParent(v);
  Rect r = c->LocalRect({v.width, v.height});
  Rect cr{pivot.x + r.x, pivot.y + r.y, r.width, r.height};
  Vec2 offset{0, 0};
  // Content that fits is aligned left. Wider content is moved only to close a gap, at the left
  // edge or else at the right.
  if (cr.width <= v.width) offset.x = v.x - cr.x;
  else if (cr.x > v.x) offset.x = v.x - cr.x;
  else if (cr.x + cr.width < v.x + v.width) offset.x = (v.x + v.width) - (cr.x + cr.width);
  // y grows upwards, so the top is y plus height. With the viewport's top at 250 and taller
  // content ending at 230, the offset is 20.
  float vtop = v.y + v.height, ctop = cr.y + cr.height;
  if (cr.height <= v.height) offset.y = vtop - ctop;
  else if (ctop < vtop) offset.y = vtop - ctop;
  else if (cr.y > v.y) offset.y = v.y - cr.y;
  if (!horizontal) offset.x = 0;
  if (!vertical) offset.y = 0;
  c->anchoredPosition += offset;
}

float Slider::normalizedValue() const {
  return maxValue > minValue ? (value_ - minValue) / (maxValue - minValue) : 0;
}

void Slider::SetValueWithoutNotify(float value) {
  // NaN would pass through std::clamp and stick in the value, so non-finite input is dropped.
  if (!std::isfinite(value)) return;
  value_ = maxValue > minValue ? std::clamp(value, minValue, maxValue) : minValue;
  ShowValue();
}

void Slider::set_value(float value) {
  // Compares stored values after clamping: a 0 to 1 slider already at 1 stays silent when set to
  // 5.
  const float before = value_;
  SetValueWithoutNotify(value);
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Slider::ShowValue() {
  const float t = normalizedValue();
  if (RectTransform* fill = fillRect.get()) {
    // Only the horizontal anchors follow the value; the vertical ones stay as laid out.
    fill->anchorMin = {0, fill->anchorMin.y};
    fill->anchorMax = {t, fill->anchorMax.y};
  }
  if (RectTransform* handle = handleRect.get()) {
    handle->anchorMin = {t, handle->anchorMin.y};
    handle->anchorMax = {t, handle->anchorMax.y};
  }
}

void Slider::FollowPointer(const PointerEventData& e) {
  UiFrame f = core().service<UiSystem>().FrameOf(gameObject());
  if (!f.valid || f.local.width <= 0) return;
  const float x = f.ToLocal(e.position / f.scale).x;
  const float t = std::clamp((x - f.local.x) / f.local.width, 0.0f, 1.0f);
  set_value(minValue + t * (maxValue - minValue));
}

void Slider::OnPointerDown(const PointerEventData& e) {
  if (!Takes()) return;
  // Must be saved before FollowPointer changes the value, since OnBeginDrag may need to restore
  // it.
  value_before_press_ = value_;
  scrolling_ = nullptr;
  FollowPointer(e);
}

void Slider::OnBeginDrag(const PointerEventData& e) {
  if (!Takes()) return;
  const Vec2 moved = e.position - e.pressPosition;
  // An exactly diagonal start stays with the slider; only a steeper one looks for a scroll view.
  if (std::abs(moved.y) <= std::abs(moved.x)) return;
  for (GameObject* o = gameObject().parent(); o; o = o->parent())
    if (auto* view = o->GetComponent<ScrollRect>(); view && view->isActiveAndEnabled()) {
      // The finger meant the list, not this slider.
      scrolling_ = view;
      // Going through set_value tells listeners about the return, as they may have heard the
      // pressed value.
      set_value(value_before_press_);
      view->OnBeginDrag(e);
      return;
    }
}

void Slider::OnDrag(const PointerEventData& e) {
  // Once the view has the drag it gets each later move, even if the slider stops being
  // interactable meanwhile.
  if (ScrollRect* view = scrolling_.get()) return view->OnDrag(e);
  if (Takes()) FollowPointer(e);
}

void Slider::OnEndDrag(const PointerEventData& e) {
  if (ScrollRect* view = scrolling_.get()) view->OnEndDrag(e);
  scrolling_ = nullptr;
}

void Joystick::Follow(const PointerEventData& e) {
  UiFrame f = core().service<UiSystem>().FrameOf(gameObject());
  if (!f.valid) return;
  Vec2 local = f.ToLocal(e.position / f.scale) - f.local.center();
  // The lower bound of 1 avoids dividing by zero on an empty rectangle.
  float radius = std::max(1.0f, std::min(f.local.width, f.local.height) * 0.5f);
  Vec2 v = local / radius;
  float len = glm::length(v);
  // Limits the stick to a circle while keeping its direction: (1.2, 1.6) has length 2 and becomes
  // (0.6, 0.8).
  if (len > 1) v /= len;
  value_ = v;
  ShowHandle();
}

void Joystick::OnPointerUp(const PointerEventData&) {
  value_ = {0, 0};
  ShowHandle();
}

// Brings the stick to rest when it is disabled while held, without waiting for the finger to lift.
void Joystick::OnDisabled() {
  value_ = {0, 0};
  ShowHandle();
}

void Joystick::ShowHandle() {
  RectTransform* h = handle.get();
  if (!h) return;
  UiFrame f = core().service<UiSystem>().FrameOf(gameObject());
  // Under no canvas the radius is 0, which centres the handle on its anchor.
  float radius = f.valid ? std::min(f.local.width, f.local.height) * 0.5f : 0;
  h->anchoredPosition = value_ * radius * handleRange;
}

}  // namespace platform
