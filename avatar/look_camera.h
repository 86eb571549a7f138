// LookCamera: turns a camera with the mouse while the right button is held
// — "Mouse X" turns it about the up axis, "Mouse Y" tilts it, the tilt held
// within ±89.5° — and puts it at the local place (0, 3500, 0) while U is
// held. While a text field has the keyboard, U does nothing.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace sculptora {

class LookCamera : public platform::ComponentBase<LookCamera> {
 public:
  float mouseSensitivityX = 5;
  float mouseSensitivityY = 5;

  static constexpr float kPitchLimit = 89.5f;
  static constexpr platform::Vec3 kOverview{0, 3500, 0};

  float pitch() const { return rotY_; }
  // Back to where the camera stood when it started, not tilted.
  void ResetView();

  void Start() override;
  void Update() override;

 private:
  float rotY_ = 0;
  platform::Vec3 start_position_{0, 0, 0};
  platform::Quat start_rotation_{1, 0, 0, 0};
};

}  // namespace sculptora
