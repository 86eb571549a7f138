// Avatar: a person built by the avatar component: the body of its active
// race under its object (a child named after the race), an Animator on its
// object that plays the race's clips (triggers "Idle", "Dance", "Jump",
// "Die", bool "Walk"), and the recipe that says what it is — race, shape
// values, colours — saved as text to a path and loaded back.
//
//   avatar->ChangeRace("humanfemale");         // the race's defaults
//   avatar->SaveRecipeToPath(folder + "/humanfemale.txt");
//   avatar->SetLoadFilename(path, LoadLocation::kPersistentData);
//   avatar->Load();                            // the same avatar again
//
// A race not in the race library, or a recipe that cannot be read, leaves
// the avatar as it was (with a log line).
#pragma once

#include <memory>
#include <string>

#include "platform/avatar/avatar_recipe.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace platform {

class Animator;
class AvatarRace;
class RaceLibrary;

enum class RaceChangeOptions {
  kDefault,     // the new race's own shape values and colours
  kKeepValues,  // keep the values and colours the new race also has
};

enum class LoadLocation {
  kPersistentData,  // a relative load file name is in the persistent data folder
};

class Avatar : public ComponentBase<Avatar> {
 public:
  // Scene data: the race it shows from the start, and its race library
  // (else the first one found).
  std::string startRace;
  WeakRef<RaceLibrary> raceLibrary;

  const std::string& activeRace() const { return recipe_.race; }
  bool ChangeRace(const std::string& race, RaceChangeOptions options = RaceChangeOptions::kDefault);
  // The body of the active race, or null.
  GameObject* body() const { return body_.get(); }
  Animator* animator() const;

  const AvatarRecipe& recipe() const { return recipe_; }
  void SetColour(const std::string& slot, Color colour);
  void SetShape(const std::string& name, float value);
  // Takes a whole recipe; false (avatar unchanged) when its race is missing.
  bool ApplyRecipe(const AvatarRecipe& recipe);

  // Writes the recipe as text (the whole file or nothing); false, with a
  // log line, when it cannot be written.
  bool SaveRecipeToPath(const std::string& path);
  void SetLoadFilename(std::string name, LoadLocation location);
  const std::string& loadFilename() const { return load_filename_; }
  // Loads the recipe at the load file name.
  bool Load();

  void Start() override;

 private:
  RaceLibrary* Library() const;
  void ApplyColours();

  AvatarRecipe recipe_;
  WeakRef<GameObject> body_;
  std::string load_filename_;
  LoadLocation load_location_ = LoadLocation::kPersistentData;
};

}  // namespace platform
