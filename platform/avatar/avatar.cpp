#include "platform/avatar/avatar.h"

#include <algorithm>
#include <filesystem>

#include "platform/animation/animator.h"
#include "platform/avatar/avatar_race.h"
#include "platform/avatar/race_library.h"
#include "platform/engine/engine.h"
#include "platform/core/template.h"
#include "platform/resource/mesh.h"

namespace platform {

RaceLibrary* Avatar::Library() const {
  if (raceLibrary) return raceLibrary.get();
  return engine().scenes().FindFirst<RaceLibrary>(true);
}

Animator* Avatar::animator() const { return gameObject().GetComponent<Animator>(); }

void Avatar::Start() {
  if (!startRace.empty() && recipe_.race.empty()) {
    if (RaceLibrary* library = Library(); library && !library->Get(startRace)) library->UpdateForRace(startRace);
    ChangeRace(startRace);
  }
}

bool Avatar::ChangeRace(const std::string& race, RaceChangeOptions options) {
  RaceLibrary* library = Library();
  std::shared_ptr<AvatarRace> made = library ? library->Get(race) : nullptr;
  if (!made) {
    engine().log().Warning("Avatar: the race \"" + race + "\" is not in the race library");
    return false;
  }
  if (GameObject* old = body_.get()) {
    // Out of the animator's way at once; gone at the end of the frame.
    old->set_name("");
    old->SetActive(false);
    engine().Destroy(old);
  }
  GameObject* body = engine().Instantiate(*made->body(), &gameObject());
  body->set_name(race);
  body->transform().SetLocalPosition({0, 0, 0});
  body->transform().SetLocalRotation(Quat(1, 0, 0, 0));
  body_ = body;

  AvatarRecipe next;
  next.race = race;
  next.unknownLines = recipe_.unknownLines;
  for (const ColourSlot& slot : made->colourSlots()) {
    auto kept = recipe_.colours.find(slot.name);
    next.colours[slot.name] =
        options == RaceChangeOptions::kKeepValues && kept != recipe_.colours.end() ? kept->second : slot.defaultColour;
  }
  if (options == RaceChangeOptions::kKeepValues) next.shapes = recipe_.shapes;
  recipe_ = std::move(next);
  ApplyColours();

  Animator* a = animator();
  if (!a) a = gameObject().AddComponent<Animator>();
  a->set_controller(made->controller());
  return true;
}

void Avatar::ApplyColours() {
  GameObject* body = body_.get();
  if (!body) return;
  for (MeshRenderer* r : body->GetComponentsInChildren<MeshRenderer>(true))
    for (auto& m : r->materials)
      if (m)
        if (auto c = recipe_.colours.find(m->name); c != recipe_.colours.end()) m->color = c->second;
}

void Avatar::SetColour(const std::string& slot, Color colour) {
  recipe_.colours[slot] = colour;
  ApplyColours();
}

void Avatar::SetShape(const std::string& name, float value) { recipe_.shapes[name] = std::clamp(value, 0.0f, 1.0f); }

bool Avatar::ApplyRecipe(const AvatarRecipe& recipe) {
  RaceLibrary* library = Library();
  if (library && !library->Get(recipe.race)) library->UpdateForRace(recipe.race);
  if (!library || !library->Get(recipe.race)) {
    engine().log().Error("Avatar: the recipe is of the race \"" + recipe.race + "\", which is not loaded");
    return false;
  }
  if (!ChangeRace(recipe.race)) return false;
  for (const auto& [name, value] : recipe.shapes) recipe_.shapes[name] = value;
  for (const auto& [name, colour] : recipe.colours) recipe_.colours[name] = colour;
  recipe_.unknownLines = recipe.unknownLines;
  recipe_.version = recipe.version;
  ApplyColours();
  return true;
}

bool Avatar::SaveRecipeToPath(const std::string& path) {
  if (recipe_.race.empty()) {
    engine().log().Error("Avatar: there is no avatar to save to " + path);
    return false;
  }
  std::string text = recipe_.ToText();
  if (!WriteFileAtomically(path, text.data(), text.size())) {
    engine().log().Error("Avatar: the recipe cannot be written to " + path);
    return false;
  }
  return true;
}

void Avatar::SetLoadFilename(std::string name, LoadLocation location) {
  load_filename_ = std::move(name);
  load_location_ = location;
}

bool Avatar::Load() {
  namespace fs = std::filesystem;
  fs::path path = load_filename_;
  if (path.is_relative()) path = engine().data().root() / path;
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  std::string error;
  std::optional<AvatarRecipe> recipe;
  if (ec) {
    error = "it cannot be read";
  } else if (size > AvatarRecipe::kMaxBytes) {
    error = "it is larger than 64 KB";
  } else if (auto bytes = ReadFileBytes(path)) {
    recipe = AvatarRecipe::Parse(std::string(bytes->begin(), bytes->end()), error);
  } else {
    error = "it cannot be read";
  }
  if (!recipe) {
    engine().log().Error("Avatar: the recipe " + path.string() + " is not loaded: " + error);
    return false;
  }
  return ApplyRecipe(*recipe);
}

}  // namespace platform
