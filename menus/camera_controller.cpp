#include "menus/camera_controller.h"

#include "platform/engine/engine.h"

namespace sculptora {

platform::WeakRef<CameraController> CameraController::Instance;

void CameraController::Update() {
  platform::Input& input = engine().input();
  if (!_target || input.touchCount() == 0) return;
  const platform::Touch& touch = input.GetTouch(0);
  if (touch.phase != platform::TouchPhase::kMoved) return;
  float dt = engine().time().deltaTime();
  platform::Vec3 pivot = _target->transform().position();
  transform().RotateAround(pivot, {0, 1, 0}, _speedRotationX * touch.deltaPosition.x * dt);
  transform().RotateAround(pivot, {-1, 0, 0}, _speedRotationY * touch.deltaPosition.y * dt);
}

}  // namespace sculptora
