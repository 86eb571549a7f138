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
// Shape values and colours (those the race declares, race_editing.h) show
// at once, in the frame they are set, on the body as it stands: a shape
// re-places and re-scales the parts it names, a colour re-colours the
// materials of its slot; nothing is rebuilt. A race not in the race
// library, or a recipe that cannot be read, leaves the avatar as it was
// (with a log line).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/avatar/avatar_recipe.h"
#include "platform/avatar/race_editing.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace platform {

class Animator;
class AvatarRace;
class Material;
class RaceLibrary;

enum class RaceChangeOptions {
  kDefault,     // the new race's own shape values and colours
  kKeepValues,  // keep the values and colours the new race also has (by
                // name); the rest take the new race's defaults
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
  // The race library it takes races from: raceLibrary, else the first found.
  RaceLibrary* library() const;
  bool ChangeRace(const std::string& race, RaceChangeOptions options = RaceChangeOptions::kDefault);
  // The body of the active race, or null.
  GameObject* body() const { return body_.get(); }
  Animator* animator() const;

  const AvatarRecipe& recipe() const { return recipe_; }
  // Counts every change of race, shape value, colour or recipe, so that an
  // editor can see a change it did not make itself.
  uint64_t changeCount() const { return change_count_; }
  // What the active race lets an editor change; empty without a race.
  const RaceEditing& editing() const;
  void SetColour(const std::string& slot, Color colour);
  // Clamped to 0 ... 1.
  void SetShape(const std::string& name, float value);
  float shape(const std::string& name) const;
  // Takes a whole recipe; false (avatar unchanged) when its race is missing.
  bool ApplyRecipe(const AvatarRecipe& recipe);
  // The recipe as text in memory, and back (to copy an avatar); false, with
  // a log line, for a text that is not a usable recipe.
  std::string RecipeText() const { return recipe_.ToText(); }
  bool ApplyRecipeText(std::string_view text);

  // Writes the recipe as text (the whole file or nothing); false, with a
  // log line and the reason in `why`, when it cannot be written.
  bool SaveRecipeToPath(const std::string& path, std::string* why = nullptr);
  void SetLoadFilename(std::string name, LoadLocation location);
  const std::string& loadFilename() const { return load_filename_; }
  // Loads the recipe at the load file name.
  bool Load();
  // The recipe in a file, checked as Load checks it; nothing, with `error`
  // saying why, when it is missing or not a whole recipe.
  static std::optional<AvatarRecipe> ReadRecipeFile(const std::filesystem::path& path,
                                                    std::string& error);

  void Start() override;

 private:
  // A part some shape value changes: its own place and scale as the race
  // brought them, and the effects on it.
  struct ShapedPart {
    WeakRef<GameObject> part;
    Vec3 rest_position, rest_scale;
    std::vector<std::pair<const ShapeValue*, const ShapeEffect*>> effects;
  };

  void BindBody(const AvatarRace& race);
  void ApplyColours();
  void ApplyColour(const std::string& slot);
  void PoseShapes(const ShapeValue* only = nullptr);

  AvatarRecipe recipe_;
  std::shared_ptr<AvatarRace> race_;
  WeakRef<GameObject> body_;
  std::vector<ShapedPart> shaped_parts_;
  std::map<std::string, std::vector<std::weak_ptr<Material>>> slot_materials_;
  std::string load_filename_;
  uint64_t change_count_ = 0;
  LoadLocation load_location_ = LoadLocation::kPersistentData;
};

}  // namespace platform
