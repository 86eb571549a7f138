/*
 * Builds a person from a race and keeps it in step with recipe_, the record of race, shape values
 * and colours. ChangeRace swaps the body, fills a new recipe and has BindBody index the body's
 * parts and materials, which ApplyColours and PoseShapes then need. SetColour and SetShape write
 * one value to the recipe and reapply it through the same index. A recipe from a file or a text is
 * parsed and goes to ApplyRecipe, which calls ChangeRace first and lays the recipe's values over
 * the race's defaults.
 */
#include "platform/avatar/avatar.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/animation/animator.h"
#include "platform/avatar/avatar_race.h"
#include "platform/avatar/race_library.h"
#include "platform/engine/engine.h"
#include "platform/core/template.h"
#include "platform/resource/mesh.h"

namespace platform {

RaceLibrary* Avatar::library() const {
  if (raceLibrary) return raceLibrary.get();
  return engine().scenes().FindFirst<RaceLibrary>(true);
}

Animator* Avatar::animator() const { return gameObject().GetComponent<Animator>(); }

// A recipe applied before Start wins over startRace. If the library still lacks the race after
// updating, ChangeRace logs a warning and the avatar stays without a body.
void Avatar::Start() {
  if (!startRace.empty() && recipe_.race.empty()) {
    if (RaceLibrary* races = library(); races && !races->Get(startRace))
      races->UpdateForRace(startRace);
    ChangeRace(startRace);
  }
}

// Looks the race up before touching anything, so a missing one leaves body and recipe as they
// were. It does not ask the library to update; Start and ApplyRecipe do that before calling it.
bool Avatar::ChangeRace(const std::string& race, RaceChangeOptions options) {
  RaceLibrary* races = library();
  std::shared_ptr<AvatarRace> made = races ? races->Get(race) : nullptr;
  if (!made) {
    engine().log().Warning("Avatar: the race \"" + race + "\" is not in the race library");
    return false;
  }
  // Clip paths begin with the body's name. When the same race is chosen again, an old body that
  // kept its name would be a second match until the frame ends.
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

  const bool keep = options == RaceChangeOptions::kKeepValues;
  // Filled from the new race's declaration, so names it does not declare drop out even with
  // kKeepValues. Example: a "hair" colour carries over if the new race has a "hair" slot too, and
  // is lost if not.
  AvatarRecipe next;
  next.race = race;
  next.unknownLines = recipe_.unknownLines;
  for (const ColourSlot& slot : made->editing().colours) {
    auto kept = recipe_.colours.find(slot.name);
    next.colours[slot.name] =
        keep && kept != recipe_.colours.end() ? kept->second : slot.defaultColour;
  }
  for (const ShapeValue& shape : made->editing().shapes) {
    auto kept = recipe_.shapes.find(shape.name);
    next.shapes[shape.name] =
        keep && kept != recipe_.shapes.end() ? kept->second : shape.defaultValue;
  }
  recipe_ = std::move(next);
  // shaped_parts_ holds raw pointers into the race's editing data, and race_ keeps that data
  // alive. BindBody drops the pointers into the old race before PoseShapes follows any.
  race_ = made;
  ++change_count_;
  BindBody(*made);
  ApplyColours();
  PoseShapes();

  Animator* a = animator();
  if (!a) a = gameObject().AddComponent<Animator>();
  a->set_controller(made->controller());
  return true;
}

// Without a race this refers to a shared empty declaration. With one it points into race_, so
// don't hold the reference across a ChangeRace.
const RaceEditing& Avatar::editing() const {
  static const RaceEditing kNone;
  return race_ ? race_->editing() : kNone;
}

// Finds, once per body, the parts the shapes change and the materials of
// each slot, so that a change touches only those.
void Avatar::BindBody(const AvatarRace& race) {
  // Has to run on a fresh body, before PoseShapes: the positions and scales read here become the
  // rest values that later poses start from.
  shaped_parts_.clear();
  slot_materials_.clear();
  GameObject* body = body_.get();
  if (!body) return;
  for (const ShapeValue& shape : race.editing().shapes)
    for (const ShapeEffect& effect : shape.effects) {
      GameObject* part = effect.path.empty() ? body : body->Find(effect.path);
      if (!part) continue;
      // Several effects may name one part. They share an entry, so that its rest values are taken
      // once and its effects are combined.
      auto it = std::find_if(shaped_parts_.begin(), shaped_parts_.end(),
                             [&](const ShapedPart& p) { return p.part.get() == part; });
      if (it == shaped_parts_.end()) {
        shaped_parts_.push_back(
            {part, part->transform().localPosition(), part->transform().localScale(), {}});
        it = std::prev(shaped_parts_.end());
      }
      it->effects.emplace_back(&shape, &effect);
    }
  for (MeshRenderer* r : body->GetComponentsInChildren<MeshRenderer>(true))
    for (const auto& m : r->materials)
      if (m && !m->name.empty()) slot_materials_[m->name].push_back(m);
}

void Avatar::ApplyColours() {
  for (const auto& [slot, colour] : recipe_.colours) ApplyColour(slot);
}

// A colour whose slot has no material on this body stays in the recipe and changes nothing
// visible.
void Avatar::ApplyColour(const std::string& slot) {
  auto colour = recipe_.colours.find(slot);
  auto materials = slot_materials_.find(slot);
  if (colour == recipe_.colours.end() || materials == slot_materials_.end()) return;
  for (const auto& weak : materials->second)
    if (auto m = weak.lock()) m->color = colour->second;
}

// Each part's place and scale from its rest values and every effect on it:
// factors multiply, offsets add in the part's own (shaped) units, so that
// an offset that lifts a scaled body lifts it by the scaled amount.
void Avatar::PoseShapes(const ShapeValue* only) {
  for (const ShapedPart& p : shaped_parts_) {
    GameObject* part = p.part.get();
    if (!part) continue;
    // A part the given shape touches is worked out again from its whole list of effects, because
    // other shapes may act on it too.
    if (only && std::none_of(p.effects.begin(), p.effects.end(),
                             [&](const auto& e) { return e.first == only; }))
      continue;
    Vec3 position_factor(1), scale_factor(1), offset(0);
    for (const auto& [shape, effect] : p.effects) {
      auto value = recipe_.shapes.find(shape->name);
      const Vec3 amount =
          effect->At(value == recipe_.shapes.end() ? shape->defaultValue : value->second);
      switch (effect->kind) {
        case ShapeEffect::Kind::kScale: scale_factor *= amount; break;
        case ShapeEffect::Kind::kPosition: position_factor *= amount; break;
        case ShapeEffect::Kind::kOffset: offset += amount; break;
      }
    }
    // Starting from the rest values keeps repeated calls from adding up. On one axis, with rest
    // scale 1, rest position 2, scale factors 1.2 and 0.5, position factor 1.5 and offset 0.1, the
    // scale becomes 0.6 and the position 2 * 1.5 + 0.1 * 0.6 = 3.06.
    const Vec3 scale = p.rest_scale * scale_factor;
    part->transform().SetLocalScale(scale);
    part->transform().SetLocalPosition(p.rest_position * position_factor + offset * scale);
  }
}

void Avatar::SetColour(const std::string& slot, Color colour) {
  recipe_.colours[slot] = colour;
  ++change_count_;
  ApplyColour(slot);
}

void Avatar::SetShape(const std::string& name, float value) {
  // NaN would pass through the clamp, so values that are not finite become 0.5; 1.7 becomes 1. A
  // name the race does not declare is stored too, but poses nothing.
  recipe_.shapes[name] = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.5f;
  ++change_count_;
  // PoseShapes compares shapes by address, so it needs the race's own ShapeValue and not a copy.
  if (const ShapeValue* shape = editing().FindShape(name)) PoseShapes(shape);
}

float Avatar::shape(const std::string& name) const {
  if (auto it = recipe_.shapes.find(name); it != recipe_.shapes.end()) return it->second;
  const ShapeValue* declared = editing().FindShape(name);
  return declared ? declared->defaultValue : 0.5f;
}

bool Avatar::ApplyRecipe(const AvatarRecipe& recipe) {
  RaceLibrary* races = library();
  if (races && !races->Get(recipe.race)) races->UpdateForRace(recipe.race);
  if (!races || !races->Get(recipe.race)) {
    engine().log().Error("Avatar: the recipe is of the race \"" + recipe.race + "\", which is not loaded");
    return false;
  }
  if (!ChangeRace(recipe.race)) return false;
  // ChangeRace has just filled recipe_ with the race's defaults, so a value the given recipe omits
  // keeps its default.
  for (const auto& [name, value] : recipe.shapes) recipe_.shapes[name] = value;
  for (const auto& [name, colour] : recipe.colours) recipe_.colours[name] = colour;
  recipe_.unknownLines = recipe.unknownLines;
  recipe_.version = recipe.version;
  // ChangeRace has counted once already, so applying a recipe raises the counter by two. Compare
  // it for a difference, not as a number of edits.
  ++change_count_;
  ApplyColours();
  PoseShapes();
  return true;
}

bool Avatar::ApplyRecipeText(std::string_view text) {
  std::string error;
  auto recipe = AvatarRecipe::Parse(text, error);
  if (!recipe) {
    engine().log().Error("Avatar: the recipe text is not used: " + error);
    return false;
  }
  return ApplyRecipe(*recipe);
}

bool Avatar::SaveRecipeToPath(const std::string& path, std::string* why) {
  auto fail = [&](std::string reason) {
    engine().log().Error("Avatar: the recipe is not saved to " + path + ": " + reason);
    if (why) *why = std::move(reason);
    return false;
  };
  if (recipe_.race.empty()) return fail("there is no avatar");
  std::string text = recipe_.ToText();
  // Cleared so that an error left by an earlier call is not given as the reason for this failure.
  errno = 0;
  if (!WriteFileAtomically(path, text.data(), text.size()))
    return fail(errno ? std::strerror(errno) : "it cannot be written");
  return true;
}

void Avatar::SetLoadFilename(std::string name, LoadLocation location) {
  load_filename_ = std::move(name);
  load_location_ = location;
}

std::optional<AvatarRecipe> Avatar::ReadRecipeFile(const std::filesystem::path& path,
                                                   std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = fs::exists(path, ec) ? "it is not a file" : "there is no such file";
    return std::nullopt;
  }
  auto size = fs::file_size(path, ec);
  if (ec) {
    error = "it cannot be read";
    return std::nullopt;
  }
  // Checked before the read, so that an oversized file is not pulled into memory.
  if (size > AvatarRecipe::kMaxBytes) {
    error = "it is larger than 64 KB";
    return std::nullopt;
  }
  auto bytes = ReadFileBytes(path);
  if (!bytes) {
    error = "it cannot be read";
    return std::nullopt;
  }
  return AvatarRecipe::Parse(std::string(bytes->begin(), bytes->end()), error);
}

bool Avatar::Load() {
  std::filesystem::path path = load_filename_;
  // An absolute name is used as it is. With no name set the path is the data folder itself, which
  // ReadRecipeFile refuses because it is not a regular file.
  if (path.is_relative()) path = engine().data().root() / path;
  std::string error;
  std::optional<AvatarRecipe> recipe = ReadRecipeFile(path, error);
  if (!recipe) {
    engine().log().Error("Avatar: the recipe " + path.string() + " is not loaded: " + error);
    return false;
  }
  return ApplyRecipe(*recipe);
}

}  // namespace platform
