/*
 * Turns the text form of an avatar into an AvatarRecipe and back. Parse walks the text once, line
 * by line, splits each line into words and chooses a branch by the first word; the first fault
 * ends the reading, so a half-filled recipe never gets out. ToText writes the same layout again,
 * with the lines Parse did not know at the end. IsPlainName guards each name on the way in and is
 * also the building block of the checks on package names and race declarations.
 */
#include "platform/avatar/avatar_recipe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// The words are views into the line's own characters, so they hold only as long as the text behind
// them. A run of blanks and tabs counts as one separator: "  shape   height 0.62" gives three
// words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t begin = line.find_first_not_of(" \t", at);
    if (begin == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", begin);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(begin, end - begin));
    at = end;
  }
  return words;
}

// The whole word must be used up, so "0.5x" is refused. from_chars also reads "inf" and "nan",
// which is why the finite test is needed.
bool ReadNumber(std::string_view word, float& out) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// The shortest text that reads back as the same float.
std::string Number(float v) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : "0";
}

}  // namespace

bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name == "." || name.find("..") != std::string_view::npos)
    return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Without the cast, a UTF-8 byte above 0x7f could be a negative char, compare as less than
    // 0x20 and be refused as a control character.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f || c == ' ' || c == '/' || c == '\\';
  });
}

// Names go out unchecked, so they must be plain: a blank in one would add a word and Parse would
// refuse the line. The maps are sorted, so equal recipes give equal text.
std::string AvatarRecipe::ToText() const {
  std::string out = std::string(kFormat) + " " + std::to_string(version) + "\n";
  out += "race " + race + "\n";
  for (const auto& [name, value] : shapes) out += "shape " + name + " " + Number(value) + "\n";
  for (const auto& [name, c] : colours)
    out += "colour " + name + " " + Number(c.r) + " " + Number(c.g) + " " + Number(c.b) + " " +
           Number(c.a) + "\n";
  for (const std::string& line : unknownLines) out += line + "\n";
  return out;
}

std::optional<AvatarRecipe> AvatarRecipe::Parse(std::string_view text, std::string& error) {
  auto refuse = [&error](std::string why) -> std::optional<AvatarRecipe> {
    error = std::move(why);
    return std::nullopt;
  };
  if (text.empty()) return refuse("it is empty");
  if (text.size() > kMaxBytes) return refuse("it is larger than 64 KB");
  AvatarRecipe recipe;
  bool header = false, has_race = false;
  size_t line_number = 0;
  // The last line ends at text.size(), which puts `at` one past it and stops the loop. A final
  // newline only adds an empty line, which is skipped but counted.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    // Done before the control character test, which would otherwise refuse text with Windows line
    // ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
        return refuse("line " + std::to_string(line_number) + " holds a control character");
    std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    const std::string where = "line " + std::to_string(line_number);
    // The first line with words must be the header. Versions above kVersion are let through and
    // kept, so ToText writes the number that was read.
    if (!header) {
      int version = 0;
      if (w.size() != 2 || w[0] != kFormat) return refuse("it does not start as an avatar recipe");
      auto [ptr, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), version);
      if (ec != std::errc() || ptr != w[1].data() + w[1].size() || version < 1)
        return refuse("its version \"" + std::string(w[1]) + "\" is not a version number");
      recipe.version = version;
      header = true;
    } else if (w[0] == "race") {
      if (has_race) return refuse(where + " names a second race");
      if (w.size() != 2 || !IsPlainName(w[1])) return refuse(where + ": the race is not a plain name");
      recipe.race = std::string(w[1]);
      has_race = true;
    } else if (w[0] == "shape") {
      float value = 0;
      if (w.size() != 3 || !IsPlainName(w[1]) || !ReadNumber(w[2], value))
        return refuse(where + ": a shape needs a name and a finite number");
      recipe.shapes[std::string(w[1])] = std::clamp(value, 0.0f, 1.0f);
    } else if (w[0] == "colour") {
      // Alpha starts at 1 for colours of three numbers. "colour hair 0.3 0.2 2" fills v[0] to v[2]
      // from w[2] to w[4] and ends as 0.3, 0.2, 1, 1 after the clamp.
      float v[4] = {0, 0, 0, 1};
      if ((w.size() != 5 && w.size() != 6) || !IsPlainName(w[1]))
        return refuse(where + ": a colour needs a name and three or four numbers");
      for (size_t i = 2; i < w.size(); ++i)
        if (!ReadNumber(w[i], v[i - 2])) return refuse(where + ": a colour channel is not a finite number");
      for (float& c : v) c = std::clamp(c, 0.0f, 1.0f);
      recipe.colours[std::string(w[1])] = Color{v[0], v[1], v[2], v[3]};
    } else {
      recipe.unknownLines.emplace_back(line);
    }
  }
  if (!header) return refuse("it does not start as an avatar recipe");
  if (!has_race) return refuse("it names no race");
  return recipe;
}

}  // namespace platform
