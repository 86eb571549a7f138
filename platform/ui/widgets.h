// The small set of UI elements that the shell's overlays need: pictures with
// a fill amount, texts and buttons. Layout and drawing come with the UI
// toolkit; these hold the state the app reads and writes.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/math.h"

namespace platform {

class Image : public ComponentBase<Image> {
 public:
  std::string sprite;  // picture name
  Color color = Color::White();
  bool raycastTarget = true;

  float fillAmount() const { return fill_amount_; }
  void set_fillAmount(float amount) { fill_amount_ = amount < 0 ? 0 : (amount > 1 ? 1 : amount); }

 private:
  float fill_amount_ = 1.0f;
};

class Text : public ComponentBase<Text> {
 public:
  std::string text;
  Color color = Color::White();
  int fontSize = 40;
};

class Button : public ComponentBase<Button> {
 public:
  Event onClick;
  bool interactable = true;

  // A press and release over the button: runs onClick when the button is
  // interactable, active and enabled.
  bool Click();
};

}  // namespace platform
