/*
 * Turns movement of the first touch into rotation about the target, deciding once for each new
 * touch whether the drag belongs to the UI.
 */
#include "menus/camera_controller.h"

#include "platform/engine/engine.h"
#include "platform/ui/ui_system.h"

namespace sculptora {

platform::WeakRef<CameraController> CameraController::Instance;

void CameraController::Update() {
  platform::Input& input = engine().input();
  if (!_target || input.touchCount() == 0) return;
  const platform::Touch& touch = input.GetTouch(0);
  if (touch.fingerId != finger_ || touch.phase == platform::TouchPhase::kBegan) {
    finger_ = touch.fingerId;
    // Position minus delta is where the finger was before its latest movement, so a touch that has
    // already moved is tested at its earlier place.
    finger_on_ui_ = ignoreTouchesOverUi && !engine().ui().Raycast(touch.position - touch.deltaPosition).empty();
  }
  if (finger_on_ui_ || touch.phase != platform::TouchPhase::kMoved) return;
  float dt = engine().time().deltaTime();
  platform::Vec3 pivot = _target->transform().position();
  transform().RotateAround(pivot, {0, 1, 0}, _speedRotationX * touch.deltaPosition.x * dt);
  transform().RotateAround(pivot, {-1, 0, 0}, _speedRotationY * touch.deltaPosition.y * dt);
}

}  // namespace sculptora
