// What an editor may change on an avatar of a race: its shape values and
// its colour slots. A race's package declares them as a note on the race's
// root object ("sculptora_avatar_race", see docs/avatars.md):
//
//   {"title": "Robot",
//    "shapes": [{"name": "height", "label": "Height", "default": 0.5,
//                "effects": [{"path": "", "scale": [[0.88, 0.88, 0.88],
//                                                   [1.12, 1.12, 1.12]]}]}],
//    "colours": [{"name": "hair", "label": "Hair", "default": [0.42, 0.24, 0.12],
//                 "palette": [[0.1, 0.08, 0.06], [0.42, 0.24, 0.12]]}]}
//
// A shape value runs from 0 to 1. Each of its effects names a part of the
// body by its path under the race's root ("" for the root itself) and what
// the value does to it, from its value at 0 to its value at 1: "scale"
// multiplies the part's own scale, "position" multiplies its own place in
// its parent, "offset" is added to that place. Effects on one part combine
// (factors multiply, offsets add). They touch only what clips leave alone
// (the sample races' clips turn joints and move "Hips" only), so a shape
// holds while any clip plays.
//
// A colour slot is the name of the body's materials it colours, with a
// label, a default and a palette to choose from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace platform {

struct ShapeEffect {
  enum class Kind { kScale, kPosition, kOffset };
  std::string path;  // under the race's root; "" is the root
  Kind kind = Kind::kScale;
  Vec3 atZero{1, 1, 1};
  Vec3 atOne{1, 1, 1};

  Vec3 At(float value) const { return atZero + (atOne - atZero) * value; }
  bool operator==(const ShapeEffect&) const = default;
};

struct ShapeValue {
  std::string name;
  std::string label;
  float defaultValue = 0.5f;
  std::vector<ShapeEffect> effects;
  bool operator==(const ShapeValue&) const = default;
};

struct ColourSlot {
  std::string name;
  std::string label;
  Color defaultColour;
  std::vector<Color> palette;
  bool operator==(const ColourSlot&) const = default;
};

struct RaceEditing {
  static constexpr std::string_view kNote = "sculptora_avatar_race";
  static constexpr size_t kMaxEntries = 32;  // shapes, slots, effects, palette colours

  std::string title;  // what a race picker calls it; empty: its name
  std::vector<ShapeValue> shapes;
  std::vector<ColourSlot> colours;

  const ShapeValue* FindShape(std::string_view name) const;
  const ColourSlot* FindColour(std::string_view name) const;

  // The declaration of a note; nothing, with `error` saying what is wrong,
  // when it is not one (a wrong kind of field, a name that is not plain, a
  // number that is not finite, too many entries, a duplicate name).
  static std::optional<RaceEditing> Parse(std::string_view text, std::string& error);
};

}  // namespace platform
