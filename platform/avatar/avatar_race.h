// AvatarRace: one kind of avatar as its package brings it. The package
// holds a root object named after the race — the body, a tree of joints
// ("Hips", "Spine", "Chest", "Neck", "Head", "ShoulderL", "ElbowL",
// "HandL", "HipL", "KneeL", "AnkleL" and their right twins), each
// carrying the mesh of its part as a child — and glTF animations of that
// root, the clips that turn the joints. The body's materials are named
// after its colour slots ("skin", "hair", "top", ...). What an editor may
// change — shape values and colour slots — the package declares in a note
// on the root object (race_editing.h); a race without one has a slot per
// material name and no shape values.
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
#include "platform/avatar/race_editing.h"
#include "platform/core/math.h"

namespace platform {

class AssetPackage;
class Engine;
class Template;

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
  const RaceEditing& editing() const { return editing_; }
  const std::vector<ColourSlot>& colourSlots() const { return editing_.colours; }
  std::vector<std::string> clipNames() const;

 private:
  std::string name_;
  std::shared_ptr<Template> body_;
  std::shared_ptr<AnimatorController> controller_;
  RaceEditing editing_;
};

// The controller made of a race's clips (by name, each clip's tracks
// starting at the avatar's object).
std::shared_ptr<AnimatorController> MakeAvatarController(
    const std::string& race, const std::vector<std::shared_ptr<AnimationClip>>& clips);

}  // namespace platform
