/*
 * Manages what the figure holder shows: a raw model handed in by CreateCharacter or the avatar
 * with a saved recipe. CreateCharacter hides the avatar and replaces the previous model, while
 * LoadIfExist shows the avatar and loads its file if there is one. IsCurrentModelAreRaw records
 * which of these two ran last. The walking component is reached through two hooks that must be set
 * from outside; without them a warning is logged and the rest goes on.
 */
#include "avatar/avo_character.h"

#include "avatar/figure_holder_menu.h"
#include <filesystem>

#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/avatar_recipe.h"
#include "platform/engine/engine.h"
#include "platform/core/singleton.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/resource/mesh.h"

namespace sculptora {

using platform::GameObject;
using platform::WeakRef;

WeakRef<AvoCharacter> AvoCharacter::Instance;
// This static member is defined here for another class; the program may hold just one such
// definition.
platform::WeakInterface<FigureHolderMenu> FigureHolderMenu::Instance;

void AvoCharacter::OnCreated() {
  if (!platform::ClaimSingleInstance(this, Instance)) return;
  // Recorded when the claim on Instance succeeds; SetUpOnDefaultPosition moves the holder back to
  // this point.
  startPoint = transform().position();
}

void AvoCharacter::MissingWalkingHook() {
  // Callers may ask often, so the warning is logged once per component.
  if (told_missing_) return;
  told_missing_ = true;
  engine().log().Warning("Figure holder: nothing provides the walking component");
}

bool AvoCharacter::HasWalkingComponent() {
  if (!findWalkingComponent) {
    MissingWalkingHook();
    return false;
  }
  return findWalkingComponent(gameObject()) != nullptr;
}

void AvoCharacter::AddWalkingComponent() {
  if (!addWalkingComponent) return MissingWalkingHook();
  addWalkingComponent(gameObject());
}

void AvoCharacter::CreateCharacter(GameObject* _RawModel, std::string _name, std::string _scan_id) {
  modelName = std::move(_name);
  scan_id = std::move(_scan_id);
  if (_avatar) _avatar->gameObject().SetActive(false);
  // The holder owns its raw model and destroys the old one here. The comparison keeps it from
  // destroying a model that is passed in again.
  if (GameObject* old = RawModel.get(); old && old != _RawModel) engine().Destroy(old);
  IsCurrentModelAreRaw = true;
  // Called after the flag has changed, so that anything reading the flag during this call gets the
  // new value.
  if (FigureHolderMenu::Instance) FigureHolderMenu::Instance->UpdadeIsRawButtonImage();
  RawModel = _RawModel;
  // A null model still hides the avatar and switches to raw mode, leaving the holder empty.
  if (!_RawModel) return;
  _RawModel->transform().SetLocalPosition(kRawModelPosition);
  _RawModel->transform().SetLocalRotation(platform::Quat(1, 0, 0, 0));
  AddCapsuleToRawModel();
  if (auto* renderer = _RawModel->GetComponentInChildren<platform::MeshRenderer>(true))
    if (platform::Material* material = renderer->material()) material->shader = "Unlit/Texture";
  forDiceGame = _RawModel;
  // A walking component left from an earlier model is kept, and the body's kinematic setting is
  // then not touched.
  if (!HasWalkingComponent()) {
    AddWalkingComponent();
    RigidBodyKinematicStatus(true);
  }
}

// One capsule round the figure's first part, as tall as it.
void AvoCharacter::AddCapsuleToRawModel() {
  GameObject* raw = RawModel.get();
  // Without a child part there is nothing to measure or attach to, so the model gets no capsule.
  if (!raw || raw->childCount() == 0) return;
  GameObject* part = raw->child(0);
  auto* capsule = part->AddComponent<platform::CapsuleCollider>();
  if (auto* r = part->GetComponent<platform::MeshRenderer>(); r && r->mesh && !r->mesh->positions.empty()) {
    platform::Bounds b = r->mesh->bounds();
    platform::Vec3 size = b.size();
    // Half the wider horizontal side, but at least 0.05 so that a very thin part still has a
    // usable collider. A part of 0.6 x 1.8 x 0.4 gets radius 0.3 and height 1.8.
    float radius = std::max(0.05f, 0.5f * std::max(size.x, size.z));
    capsule->set_radius(radius);
    // A capsule cannot be shorter than its two round ends: a part 1 wide and 0.4 high gets radius
    // 0.5 and height 1.
    capsule->set_height(std::max(size.y, 2 * radius));
    capsule->set_center(b.center());
  }
}

void AvoCharacter::EnableAvo() {
  if (_avatar) _avatar->gameObject().SetActive(true);
  if (GameObject* raw = RawModel.get()) engine().Destroy(raw);
}

void AvoCharacter::FindAnimationController() {
  platform::Avatar* avatar = engine().scenes().FindFirst<platform::Avatar>();
  // Without an avatar in the scenes the reference is cleared, so no old controller is kept.
  avoAnimationController = avatar ? avatar->animator() : nullptr;
}

void AvoCharacter::LoadIfExist(const std::string& raceName) {
  // The name makes a file path: only a plain file name may.
  if (!platform::IsPlainName(raceName)) {
    // The name is cut to 64 characters, since a rejected one may be of any length.
    engine().log().Error("Figure holder: \"" + raceName.substr(0, 64) +
                         "\" is not a race name; no recipe is loaded");
    return;
  }
  IsCurrentModelAreRaw = false;
  if (_avatar) _avatar->gameObject().SetActive(true);
  std::string path = engine().system().persistentDataPath + kRecipeFolder + raceName + ".txt";
  std::error_code ec;
  // Without a saved file the avatar is still shown, with the look it already has. A file system
  // error counts as no file.
  if (!_avatar || !std::filesystem::is_regular_file(path, ec)) return;
  _avatar->SetLoadFilename(path, platform::LoadLocation::kPersistentData);
  _avatar->Load();
}

void AvoCharacter::RigidBodyKinematicStatus(bool flag) {
  if (auto* body = gameObject().GetComponent<platform::Rigidbody>()) body->set_isKinematic(flag);
  if (GameObject* raw = RawModel.get()) {
    AddCapsuleToRawModel();
    raw->transform().SetLocalPosition(kRawModelPosition);
  }
}

void AvoCharacter::DeleteRbAndMover() {
  if (auto* body = gameObject().GetComponent<platform::Rigidbody>()) engine().Destroy(body);
  // Each piece is looked up separately and may be absent, so this can be called when some are
  // already gone.
  if (findWalkingComponent)
    if (platform::Component* mover = findWalkingComponent(gameObject())) engine().Destroy(mover);
  if (GameObject* raw = RawModel.get(); raw && raw->childCount() > 0)
    if (auto* capsule = raw->child(0)->GetComponent<platform::CapsuleCollider>()) engine().Destroy(capsule);
}

void AvoCharacter::SetUpOnDefaultPosition() { transform().SetPosition(startPoint); }

}  // namespace sculptora
