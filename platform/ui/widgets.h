// UI elements: canvases, pictures, texts and the interactive controls.
// Layout is in reference pixels (see RectTransform); the event system
// (UiSystem) delivers pointer and touch input through the UI ray cast.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/ui/pointer.h"
#include "platform/ui/rect_transform.h"

namespace platform {

class Texture2D;

// The root of a UI tree drawn over the 3D view. A disabled canvas draws and
// receives nothing of its subtree.
class Canvas : public ComponentBase<Canvas> {
 public:
  Canvas() { TakeRole(this); }
  int sortingOrder = 0;  // higher canvases are drawn over lower ones
  Vec2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0.5f;  // 0: scale by width, 1: by height

  void OnEnabled() override;
  void OnDisabled() override;
};

// A drawn element; raycastTarget makes it catch pointer input.
class Graphic : public Component {
 public:
  Graphic() { TakeRole(this); }
  Color color = Color::White();
  bool raycastTarget = true;
};

class Image : public ComponentBase<Image, Graphic> {
 public:
  std::string sprite;  // picture name

  float fillAmount() const { return fill_amount_; }
  void set_fillAmount(float amount) { fill_amount_ = amount < 0 ? 0 : (amount > 1 ? 1 : amount); }

 private:
  float fill_amount_ = 1.0f;
};

class RawImage : public ComponentBase<RawImage, Graphic> {
 public:
  std::shared_ptr<Texture2D> texture;
};

enum class TextAlignment { kLeft, kCenter, kRight };

// kWrap breaks the text into lines at spaces and newlines; kEllipsis keeps
// it on one line, cut with "…" where it is wider than its rectangle, and
// shows newlines and other control characters as blanks.
enum class TextOverflow { kWrap, kEllipsis };

class Text : public ComponentBase<Text, Graphic> {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  int fontSize = 40;
  TextAlignment alignment = TextAlignment::kCenter;
  TextOverflow overflow = TextOverflow::kWrap;
};

// The text label of the second widget toolkit (used by the game screens and
// the frame-rate meter): a text with its own setter.
class Label : public ComponentBase<Label, Graphic> {
 public:
  Label() { raycastTarget = false; }
  const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  int fontSize = 40;

 private:
  std::string text_;
};

// Clips the drawing and the ray cast of its subtree to its rectangle.
class Mask : public ComponentBase<Mask> {
 public:
  Mask() { TakeRole(this); }
};

class Button : public ComponentBase<Button>, public PointerHandler {
 public:
  Event onClick;
  bool interactable = true;  // tappable

  int pointerInterests() const override { return kPress; }
  void OnPointerClick(const PointerEventData&) override { Click(); }
  // Runs onClick when the button is interactable, active and enabled.
  bool Click();
};

class Toggle : public ComponentBase<Toggle>, public PointerHandler {
 public:
  bool interactable = true;
  std::function<void(bool)> onValueChanged;

  bool isOn() const { return is_on_; }
  void SetIsOn(bool on);
  int pointerInterests() const override { return kPress; }
  void OnPointerClick(const PointerEventData&) override {
    if (interactable && isActiveAndEnabled()) SetIsOn(!is_on_);
  }

 private:
  bool is_on_ = false;
};

class InputField : public ComponentBase<InputField>, public PointerHandler {
 public:
  bool interactable = true;
  WeakRef<Text> textComponent;  // shows the text
  WeakRef<GameObject> placeholder;  // a hint shown while the field is empty
  std::function<void(const std::string&)> onValueChanged;
  std::function<void(const std::string&)> onEndEdit;

  const std::string& text() const { return text_; }
  // Replaces the text (as typing it would), then ends the edit.
  void SetText(std::string text);
  void Append(const std::string& typed);
  void EndEdit();
  bool focused() const { return focused_; }
  int pointerInterests() const override { return kPress; }
  void OnPointerClick(const PointerEventData&) override;

 private:
  friend class UiSystem;
  void ShowText();
  std::string text_;
  bool focused_ = false;
};

// A dragged view of a content container larger than its viewport.
class ScrollRect : public ComponentBase<ScrollRect>, public PointerHandler {
 public:
  WeakRef<RectTransform> content;
  WeakRef<RectTransform> viewport;  // defaults to its own rectangle
  bool horizontal = false;
  bool vertical = true;

  int pointerInterests() const override { return kDrag; }
  void OnDrag(const PointerEventData& e) override;
  // Moves the content by `delta` reference pixels, kept inside its bounds.
  void Scroll(Vec2 delta);
};

// A value from minValue to maxValue along the slider's width. A press puts
// the value under the finger at once and a drag moves it; a drag that sets
// off mostly up or down inside a scroll view scrolls the view instead, and
// the value goes back to what it was before the press. The fill rectangle
// is stretched from the left edge to the value, the handle sits at it.
class Slider : public ComponentBase<Slider>, public PointerHandler {
 public:
  float minValue = 0;
  float maxValue = 1;
  bool interactable = true;
  WeakRef<RectTransform> fillRect;
  WeakRef<RectTransform> handleRect;
  EventOf<float> onValueChanged;

  float value() const { return value_; }
  // Clamped to minValue ... maxValue; onValueChanged runs when it changes.
  void set_value(float value);
  void SetValueWithoutNotify(float value);
  float normalizedValue() const;

  int pointerInterests() const override { return kPress | kDrag; }
  void OnPointerDown(const PointerEventData& e) override;
  void OnBeginDrag(const PointerEventData& e) override;
  void OnDrag(const PointerEventData& e) override;
  void OnEndDrag(const PointerEventData& e) override;
  void OnEnabled() override { ShowValue(); }

 private:
  bool Takes() const { return interactable && isActiveAndEnabled(); }
  void FollowPointer(const PointerEventData& e);
  void ShowValue();
  float value_ = 0;
  float value_before_press_ = 0;
  WeakRef<ScrollRect> scrolling_;  // the view a vertical drag went to
};

// An on-screen stick, fixed where it is placed: values in -1 ... 1 along
// each axis, 0 at rest.
class Joystick : public ComponentBase<Joystick>, public PointerHandler {
 public:
  float handleRange = 1.0f;   // how far the handle moves, in stick radii
  WeakRef<RectTransform> handle;

  float Horizontal() const { return value_.x; }
  float Vertical() const { return value_.y; }
  Vec2 Direction() const { return value_; }

  int pointerInterests() const override { return kPress | kDrag; }
  void OnPointerDown(const PointerEventData& e) override { Follow(e); }
  void OnDrag(const PointerEventData& e) override { Follow(e); }
  void OnPointerUp(const PointerEventData&) override;
  void OnDisabled() override;

 private:
  void Follow(const PointerEventData& e);
  void ShowHandle();
  Vec2 value_{0, 0};
};

}  // namespace platform
