/*
 * Polls environmentShown each frame and switches all colliders of its own object together,
 * touching only those that differ.
 */
#include "avatar/walking_floor.h"

#include "platform/core/game_object.h"
#include "platform/physics/colliders.h"

namespace sculptora {

void WalkingFloor::Update() {
  const bool hold = !environmentShown || !environmentShown();
  for (platform::Collider* c : gameObject().GetComponents<platform::Collider>())
    if (c->enabled() != hold) c->set_enabled(hold);
}

}  // namespace sculptora
