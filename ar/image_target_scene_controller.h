// ImageTargetSceneController: in "ARScene", turns and scales the figure
// holder shown on a printed picture with the same gestures as the
// ground-plane stage, while it is shown.
#pragma once

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace platform {
class GameObject;
}

namespace sculptora {

class ImageTargetSceneController : public platform::ComponentBase<ImageTargetSceneController> {
 public:
  float RotateSpeed = 25;
  float ScaleSpeed = 0.05f;
  platform::WeakRef<platform::GameObject> AnchorStage;  // the figure holder, set at scene start
  float distance = 0;

  void Start() override;
  void Update() override;
};

}  // namespace sculptora
