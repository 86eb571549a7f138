// The avatar editor's live preview, in three small parts:
//
// AvatarEditorPreview gives the editor's own avatar its first look when
// the editor opens — the figure holder's avatar when that is what the
// holder shows, else the first race at hand with its saved recipe (or its
// defaults) — and hides the figure holder until the editor closes. Its
// ResetView ("Reset view") puts the avatar and the camera back.
//
// PreviewTurner turns the avatar about its up axis while a finger drags
// that went down on the preview, not on a control.
//
// WalkAnimation sets the avatar's "Walk" while its object moves over the
// ground (the keyboard walks it on the stage).
#pragma once

#include <optional>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace platform {
class Avatar;
class Camera;
}  // namespace platform

namespace sculptora {

class LookCamera;

class AvatarEditorPreview : public platform::ComponentBase<AvatarEditorPreview> {
 public:
  // Set in the scene.
  platform::WeakRef<platform::Avatar> avatar;
  platform::WeakRef<LookCamera> lookCamera;

  void ResetView();

  void Start() override;
  void OnDestroyed() override;

 private:
  void GiveFirstLook(platform::Avatar& avatar);

  platform::WeakRef<platform::GameObject> hidden_holder_;
  platform::Vec3 avatar_position_{0, 0, 0};
  platform::Quat avatar_rotation_{1, 0, 0, 0};
};

class PreviewTurner : public platform::ComponentBase<PreviewTurner> {
 public:
  // Set in the scene: what turns, and the camera whose share of the screen
  // is the preview.
  platform::WeakRef<platform::GameObject> target;
  platform::WeakRef<platform::Camera> camera;
  float degreesPerPixel = 0.35f;

  void Update() override;

 private:
  bool OnPreview(platform::Vec2 screen_point) const;
  std::optional<int> finger_;
};

class WalkAnimation : public platform::ComponentBase<WalkAnimation> {
 public:
  float walkingSpeed = 0.5f;  // units per second over the ground

  void LateUpdate() override;

 private:
  std::optional<platform::Vec3> last_;
};

}  // namespace sculptora
