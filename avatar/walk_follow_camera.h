// WalkFollowCamera: keeps a walking figure in view. On the menus' cameras,
// which turn about a fixed point, each frame moves the camera and the point
// it turns about by what the figure holder moved since the last frame (the
// scene has placed it before its first frame), so the figure stays where it
// was framed however far it walks or wherever it is put back; a turn by a
// drag still goes about it.
#pragma once

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace sculptora {

class WalkFollowCamera : public platform::ComponentBase<WalkFollowCamera> {
 public:
  // The point the camera turns about (moved along with it); may be unset.
  platform::WeakRef<platform::GameObject> orbitTarget;

  void LateUpdate() override;

 private:
  bool seen_ = false;
  platform::Vec3 last_{0, 0, 0};
};

}  // namespace sculptora
