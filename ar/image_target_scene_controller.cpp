/*
 * Looks up the figure holder once at start, then applies the touch gestures to it in each frame in
 * which it is active.
 */
#include "ar/image_target_scene_controller.h"

#include "ar/ar_figure.h"
#include "ar/figure_gestures.h"
#include "platform/engine/engine.h"

namespace sculptora {

void ImageTargetSceneController::Start() { AnchorStage = FigureHolderObject(); }

void ImageTargetSceneController::Update() {
  platform::GameObject* stage = AnchorStage.get();
  if (!stage || !stage->activeInHierarchy()) return;
  const platform::Input& input = engine().input();
  const float dt = engine().time().deltaTime();
  const int n = input.touchCount();
  if (n == 1) TurnByDrag(stage->transform(), input.GetTouch(0), RotateSpeed, dt);
  // The sum lasts while two fingers stay down, so fingers held still after a pinch keep scaling;
  // another touch count resets it to 0, which makes the factor 1.
  if (n == 2)
    distance += PinchStep(input.GetTouch(0), input.GetTouch(1));
  else
    distance = 0;
  ScaleByPinch(stage->transform(), ScaleSpeed, distance, dt);
}

}  // namespace sculptora
