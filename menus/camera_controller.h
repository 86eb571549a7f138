// CameraController: a camera that orbits its target while the first finger
// drags: horizontal movement turns it about the world's up axis, vertical
// movement about the world's left axis.
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace sculptora {

class CameraController : public platform::ComponentBase<CameraController> {
 public:
  // The controller created last.
  static platform::WeakRef<CameraController> Instance;

  platform::WeakRef<platform::GameObject> _target;
  // Degrees per pixel of finger movement per second of frame time.
  float _speedRotationX = 10;
  float _speedRotationY = 10;
  // A finger that comes down on the UI (a list, a button) drags the UI,
  // not the camera.
  bool ignoreTouchesOverUi = false;

  void SetTarget(platform::GameObject* target) { _target = target; }

  void OnCreated() override { Instance = this; }
  void Update() override;

 private:
  int finger_ = -1;         // the first touch, as last seen
  bool finger_on_ui_ = false;
};

}  // namespace sculptora
