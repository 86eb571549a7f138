// AvatarRace: one kind of avatar as its package brings it. The package
// holds a root object named after the race — the body, a tree of joints
// ("Hips", "Spine", "Chest", "Neck", "Head", "ShoulderL", "ElbowL",
// "HandL", "HipL", "KneeL", "AnkleL" and their right twins), each
// carrying the mesh of its part as a child — and glTF animations of that
// root, the clips that turn the joints. The body's materials are named
// after its colour slots ("skin", "hair", "top", ...).
//
// Its animator controller plays the clips "Idle" (the first state),
// "Walk", "Dance", "Jump" and "Die": the triggers "Idle", "Dance", "Jump"
// and "Die" each start their state (once per trigger, also from the state
// itself), the bool "Walk" goes from standing or dancing to walking and
// back to standing, a jump ends in standing (or walking), and a fall stays
// down until another trigger.
//
// Rigid parts per joint, no skin: a package that carries skins later can
// still be read as joints and parts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/animation/animator_controller.h"
#include "platform/core/math.h"

namespace platform {

class AssetPackage;
class Engine;
class Template;

struct ColourSlot {
  std::string name;
  Color defaultColour;
};

class AvatarRace {
 public:
  // The race `name` of a package; null (with `error`) when the package has
  // no such root object or it cannot be read.
  static std::shared_ptr<AvatarRace> FromPackage(Engine& engine, const AssetPackage& package,
                                                 const std::string& name, std::string& error);

  const std::string& name() const { return name_; }
  // The body, to be copied under the avatar's object as a child named
  // after the race.
  const std::shared_ptr<Template>& body() const { return body_; }
  // For an Animator on the avatar's object: its tracks start at that
  // object, through the body's child.
  const std::shared_ptr<AnimatorController>& controller() const { return controller_; }
  const std::vector<ColourSlot>& colourSlots() const { return colour_slots_; }
  std::vector<std::string> clipNames() const;

 private:
  std::string name_;
  std::shared_ptr<Template> body_;
  std::shared_ptr<AnimatorController> controller_;
  std::vector<ColourSlot> colour_slots_;
};

// The controller made of a race's clips (by name, each clip's tracks
// starting at the avatar's object).
std::shared_ptr<AnimatorController> MakeAvatarController(
    const std::string& race, const std::vector<std::shared_ptr<AnimationClip>>& clips);

}  // namespace platform
