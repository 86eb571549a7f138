/*
 * Builds a joystick whose handle is a child image, and a static box for the walker to stand on.
 * Each function returns the object it made and keeps no reference to it.
 */
#include "scenes/walk_controls.h"

#include "avatar/walking_floor.h"
#include "platform/physics/colliders.h"
#include "scenes/scene_kit.h"

namespace sculptora::scenes {

platform::GameObject* BuildWalkControls(platform::Engine& engine, platform::GameObject* canvas,
                                        platform::Vec2 centre, bool shown) {
  platform::Image* base = MakeImage(engine, "WalkControls", canvas,
                                    Box::At({0, 0}, centre, {280, 280}), "stick_base", shown);
  auto* stick = base->gameObject().AddComponent<platform::Joystick>();
  platform::Image* handle =
      MakeImage(engine, "Handle", &base->gameObject(), Box::Centre({120, 120}), "stick_handle");
  // Touches on the handle must reach the base, which carries the Joystick.
  handle->raycastTarget = false;
  stick->handle = handle->gameObject().GetComponent<platform::RectTransform>();
  stick->handleRange = 0.55f;
  return &base->gameObject();
}

platform::GameObject* BuildInvisibleFloor(platform::Engine& engine, platform::Vec3 top,
                                          std::function<bool()> environment_shown) {
  platform::GameObject* floor = MakeObject(engine, "InvisibleFloor");
  auto* box = floor->AddComponent<platform::BoxCollider>();
  box->set_size({200, 1, 200});
  // The box is 1 high, so its centre lies half a unit below the wanted top: for a top at 0 it
  // spans -1 to 0.
  box->set_center(top - platform::Vec3(0, 0.5f, 0));
  floor->AddComponent<WalkingFloor>()->environmentShown = std::move(environment_shown);
  return floor;
}

}  // namespace sculptora::scenes
