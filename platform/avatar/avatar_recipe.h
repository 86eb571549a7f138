// AvatarRecipe: what makes one avatar, as a small versioned text file:
//
//   sculptora-avatar 1
//   race humanfemale
//   shape height 0.62
//   colour hair 0.31 0.18 0.09 1
//
// The first line names the format and its version; then one field per
// line, its name first. "race" comes once; "shape" and "colour" may
// repeat, a later one of the same name winning. Fields this version does
// not know are kept as they stand and written back, so that a newer
// editor's recipe survives a round trip through an older one. Numbers must
// be finite; shape values and colour channels are clamped to 0 ... 1.
// Anything else (no header, no race, a race that is not a plain file
// name, a damaged number, control characters, more than 64 KB) is
// refused as a whole.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace platform {

struct AvatarRecipe {
  static constexpr std::string_view kFormat = "sculptora-avatar";
  static constexpr int kVersion = 1;
  static constexpr size_t kMaxBytes = 64 * 1024;

  int version = kVersion;
  std::string race;
  std::map<std::string, float> shapes;
  std::map<std::string, Color> colours;
  std::vector<std::string> unknownLines;  // in the order read

  std::string ToText() const;
  // Null, with `error` saying why, when the text is not a whole recipe.
  static std::optional<AvatarRecipe> Parse(std::string_view text, std::string& error);

  bool operator==(const AvatarRecipe&) const = default;
};

// A race, shape or colour name fit to be a file name and a field: 1 to 200
// bytes, no spaces, no control characters, no '/' or '\', not "." or "..".
bool IsPlainName(std::string_view name);

}  // namespace platform
