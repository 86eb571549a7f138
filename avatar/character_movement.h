// CharacterMovement: walks and jumps a character that has the engine's
// character controller, with the keyboard: "w"/"s" forward and back, "a"/"d"
// left and right (the first of them held, in that order, counts), Space
// jumps, Left Shift doubles the speed. In the air only "w" acts. Falling
// speeds up under `gravity` and never passes it. While a text field has
// the keyboard, no key acts.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {
class CharacterController;
class Engine;
}  // namespace platform

namespace sculptora {

class CharacterMovement : public platform::ComponentBase<CharacterMovement> {
 public:
  float speed() const { return speed_; }
  float gravity() const { return gravity_; }
  const platform::Vec3& moveDirection() const { return moveDirection_; }

  void Start() override;
  void Update() override;

 private:
  float speed_ = 7;
  float gravity_ = 15;
  platform::WeakRef<platform::CharacterController> controller_;
  platform::Vec3 moveDirection_{0, 0, 0};  // only y: the vertical speed
};

// True while no text field has the keyboard, so keys may walk and turn.
bool KeysFreeForMoving(platform::Engine& engine);

}  // namespace sculptora
