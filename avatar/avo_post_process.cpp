/*
 * Puts one material, made at creation, on the camera of the same object for as long as the
 * component is enabled.
 */
#include "avatar/avo_post_process.h"

#include "platform/core/game_object.h"
#include "platform/render/camera.h"
#include "platform/resource/mesh.h"

namespace sculptora {

void AvoPostProcess::OnCreated() {
  material_ = std::make_shared<platform::Material>();
  material_->name = "AvoPostProcess";
  material_->shader = shader;
}

void AvoPostProcess::OnEnabled() {
  if (auto* camera = gameObject().GetComponent<platform::Camera>()) camera->postProcess = material_;
}

void AvoPostProcess::OnDisabled() {
  auto* camera = gameObject().GetComponent<platform::Camera>();
  // Empties the slot only while it still holds this material, so one put there since by other code
  // stays.
  if (camera && camera->postProcess == material_) camera->postProcess = nullptr;
}

}  // namespace sculptora
