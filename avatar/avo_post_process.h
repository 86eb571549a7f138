// AvoPostProcess: a camera component that runs every picture of its camera
// through one full-screen material before it reaches the screen. The
// material is made from `shader` (a post-process shader name such as
// "PostProcess/Vignette") when the component is created; the renderer does
// the pass (a renderer that draws nothing skips it).
#pragma once

#include <memory>
#include <string>

#include "platform/core/component.h"

namespace platform {
class Material;
}

namespace sculptora {

class AvoPostProcess : public platform::ComponentBase<AvoPostProcess> {
 public:
  // Set in the scene.
  std::string shader;

  const std::shared_ptr<platform::Material>& material() const { return material_; }

  void OnCreated() override;
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  std::shared_ptr<platform::Material> material_;
};

}  // namespace sculptora
