/*
 * Follows the target by asking the camera which world point lies at the screen's centre, at the
 * target's depth, and shifting by the difference. Only X is eased; Y and Z are set outright.
 */
#include "minigame/smooth_camera_2d.h"

#include <algorithm>

#include "avatar/avo_character.h"
#include "platform/engine/engine.h"
#include "platform/render/camera.h"

namespace sculptora {

void SmoothCamera2D::OnCreated() {
  cam = gameObject().GetComponent<platform::Camera>();
  if (AvoCharacter::Instance) target = &AvoCharacter::Instance->gameObject();
  y = transform().position().y;
  // The camera's starting Z becomes the offset: -8 here puts it at 2 when the target is at 10.
  z = transform().position().z;
}

void SmoothCamera2D::Update() {
  if (!target || !cam) return;
  platform::Engine& e = engine();
  const float aspect =
      static_cast<float>(std::max(1, e.screen().width())) / std::max(1, e.screen().height());
  const platform::Vec3 goal = target->transform().position();
  const float depth = cam->WorldToViewportPoint(goal, aspect).z;
  const platform::Vec3 centre = cam->ViewportToWorldPoint({0.5f, 0.5f, depth}, aspect);
  const platform::Vec3 own = transform().position();
  const platform::Vec3 destination = own + (goal - centre);
  // At speed 5, a 0.02 s frame covers a tenth of the way; from 0.2 s on the clamp stops it
  // overshooting.
  const float k = std::clamp(speed * e.time().deltaTime(), 0.0f, 1.0f);
  const platform::Vec3 p = own + (destination - own) * k;
  transform().SetPosition({p.x, y, goal.z + z});
}

}  // namespace sculptora
