/*
 * Runs the avatar editor's preview: its first look, turning by finger and the walking flag.
 * AvatarEditorPreview hides the figure holder at start, saves the avatar's pose for ResetView and
 * picks a look, then shows the holder again when destroyed. PreviewTurner follows one finger from
 * touch to release. WalkAnimation works from the change in position between frames, so it does not
 * matter what moves the object.
 */
#include "avatar/avatar_editor_preview.h"

#include <filesystem>

#include "avatar/avo_character.h"
#include "avatar/look_camera.h"
#include "avatar/race_fetch.h"
#include "platform/animation/animator.h"
#include "platform/avatar/avatar.h"
#include "platform/avatar/race_library.h"
#include "platform/engine/engine.h"
#include "platform/physics/character_controller.h"
#include "platform/render/camera.h"
#include "platform/ui/ui_system.h"

namespace sculptora {

namespace {

// The race the app carries itself: there is always one at hand.
constexpr const char* kBuiltInRace = "robot";

}  // namespace

void AvatarEditorPreview::Start() {
  AvoCharacter* holder = AvoCharacter::Instance.get();
  // A holder that is already inactive is not remembered, so closing the editor does not switch on
  // something it never switched off.
  if (holder && holder->gameObject().activeSelf()) {
    holder->gameObject().SetActive(false);
    hidden_holder_ = &holder->gameObject();
  }
  if (platform::Avatar* a = avatar.get()) {
    // Saved before the first look is applied, so ResetView returns to the pose set in the scene.
    avatar_position_ = a->transform().position();
    avatar_rotation_ = a->transform().rotation();
    GiveFirstLook(*a);
  }
}

void AvatarEditorPreview::OnDestroyed() {
  if (platform::GameObject* holder = hidden_holder_.get()) holder->SetActive(true);
}

void AvatarEditorPreview::GiveFirstLook(platform::Avatar& a) {
  AvoCharacter* holder = AvoCharacter::Instance.get();
  // The holder's recipe is used when it shows an avatar with a race, not a raw model. If the
  // recipe is not accepted, the choice falls through to the saved recipe below.
  if (holder && !holder->IsCurrentModelAreRaw && holder->_avatar &&
      !holder->_avatar->activeRace().empty() && a.ApplyRecipeText(holder->_avatar->RecipeText()))
    return;
  platform::RaceLibrary* library = a.library();
  if (!library) return;
  std::vector<std::string> races = library->RaceNames();
  // The names are read again because the list fetched above is a copy and would still be empty.
  if (races.empty() && RaceAtHand(*library, kBuiltInRace)) races = library->RaceNames();
  if (races.empty()) {
    engine().log().Warning("Avatar editor: no race is at hand for the preview");
    return;
  }
  const std::string& race = races.front();
  const std::string saved =
      engine().system().persistentDataPath + AvoCharacter::kRecipeFolder + race + ".txt";
  std::error_code ec;
  // With the error code overload a file system error counts as no file and does not throw.
  if (std::filesystem::is_regular_file(saved, ec)) {
    a.SetLoadFilename(saved, platform::LoadLocation::kPersistentData);
    if (a.Load()) return;
  }
  a.ChangeRace(race);
}

void AvatarEditorPreview::ResetView() {
  if (platform::Avatar* a = avatar.get()) {
    a->transform().SetPosition(avatar_position_);
    a->transform().SetRotation(avatar_rotation_);
  }
  if (LookCamera* look = lookCamera.get()) look->ResetView();
}

bool PreviewTurner::OnPreview(platform::Vec2 p) const {
  const platform::Vec2 screen = engine().ui().screenSize();
  if (screen.x <= 0 || screen.y <= 0) return false;
  if (const platform::Camera* c = camera.get()) {
    // On a 1000 x 500 screen the point (250, 250) becomes (0.25, 0.5), which is outside a camera
    // rectangle starting at x = 0.5. Without a camera the whole screen counts as preview.
    const platform::Vec2 at = p / screen;
    const platform::ViewportRect& r = c->rect;
    if (at.x < r.x || at.y < r.y || at.x > r.x + r.width || at.y > r.y + r.height) return false;
  }
  return engine().ui().Raycast(p).empty();
}

void PreviewTurner::Update() {
  platform::GameObject* turned = target.get();
  for (const platform::Touch& t : engine().input().touches()) {
    switch (t.phase) {
      case platform::TouchPhase::kBegan:
        // The first finger down on the preview owns the turn; others are ignored until it ends or
        // is cancelled.
        if (!finger_ && OnPreview(t.position)) finger_ = t.fingerId;
        break;
      case platform::TouchPhase::kMoved:
        if (turned && finger_ == t.fingerId) {
          const platform::Quat turn =
              platform::math::Euler({0, t.deltaPosition.x * degreesPerPixel, 0});
          // Putting the turn on the left applies it about the world's vertical axis, even if the
          // avatar is tilted. At 0.35 degrees per pixel, a 100 pixel drag turns it by 35 degrees.
          turned->transform().SetRotation(turn * turned->transform().rotation());
        }
        break;
      case platform::TouchPhase::kEnded:
      case platform::TouchPhase::kCanceled:
        if (finger_ == t.fingerId) finger_.reset();
        break;
      case platform::TouchPhase::kStationary: break;
    }
  }
}

void WalkAnimation::LateUpdate() {
  const platform::Vec3 now = transform().position();
  const float dt = engine().time().deltaTime();
  const std::optional<platform::Vec3> before = last_;
  // Stored before any early return, so the next frame measures one frame's movement and not a
  // longer gap.
  last_ = now;
  auto* animator = gameObject().GetComponent<platform::Animator>();
  if (!before || dt <= 0 || !animator || !animator->controller()) return;
  // Height is left out, so falling or rising does not count as walking. Moving 0.02 units in 0.02
  // seconds is 1 unit per second, above the default limit of 0.5.
  const platform::Vec2 ground{now.x - before->x, now.z - before->z};
  const bool walking = glm::length(ground) / dt > walkingSpeed;
  if (animator->GetBool("Walk") != walking) animator->SetBool("Walk", walking);
}

}  // namespace sculptora
