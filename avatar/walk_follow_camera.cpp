/*
 * Works in LateUpdate, after the frame's Updates, by adding the holder's change of position.
 */
#include "avatar/walk_follow_camera.h"

#include "avatar/avo_character.h"

namespace sculptora {

void WalkFollowCamera::LateUpdate() {
  AvoCharacter* holder = AvoCharacter::Instance.get();
  if (!holder || !holder->gameObject().activeInHierarchy()) {
    // Forgotten while hidden, so a figure shown again elsewhere starts afresh and the camera does
    // not jump.
    seen_ = false;
    return;
  }
  const platform::Vec3 at = holder->transform().position();
  if (seen_ && at != last_) {
    const platform::Vec3 moved = at - last_;
    transform().SetPosition(transform().position() + moved);
    if (platform::GameObject* pivot = orbitTarget.get())
      pivot->transform().SetPosition(pivot->transform().position() + moved);
  }
  seen_ = true;
  last_ = at;
}

}  // namespace sculptora
