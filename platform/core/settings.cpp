/*
 * Keeps settings as text in one map, filled from a JSON file and from NAME=VALUE assignments. A
 * later write to a name replaces the earlier one, so the order of the calls decides which source
 * wins.
 */
#include "platform/core/settings.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/core/json_reader.h"

namespace platform {

std::optional<std::string> Settings::LoadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read settings file " + path.string();
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string json_error;
  auto doc = JsonDocument::Parse(buffer.str(), &json_error);
  if (!doc) return "settings file " + path.string() + " is not valid JSON: " + json_error;
  if (!doc->root().isObject()) return "settings file " + path.string() + " must hold a JSON object";
  for (const auto& [name, value] : doc->root().Fields()) {
    if (auto text = value.StringValue()) {
      values_[std::string(name)] = std::string(*text);
    } else if (value.isNumber() || value.isBoolean()) {
      // Numbers and booleans are stored as their JSON text, which GetInt can parse later.
      values_[std::string(name)] = value.JsonText();
    } else if (!value.isNull()) {
      // Fields merged before this one stay set. A null field is no error and leaves the earlier
      // value in place.
      return "setting \"" + std::string(name) + "\" in " + path.string() +
             " must be text, a number or a boolean";
    }
  }
  return std::nullopt;
}

bool Settings::SetFromAssignment(std::string_view assignment) {
  auto eq = assignment.find('=');
  // The first '=' splits, so "A=b=c" sets A to "b=c" and "A=" sets A to empty text.
  if (eq == std::string_view::npos || eq == 0) return false;
  Set(std::string(assignment.substr(0, eq)), std::string(assignment.substr(eq + 1)));
  return true;
}

std::string Settings::Get(std::string_view name, std::string_view fallback) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::string(fallback) : it->second;
}

int Settings::GetInt(std::string_view name, int fallback) const {
  auto it = values_.find(name);
  if (it == values_.end()) return fallback;
  int value = 0;
  const std::string& s = it->second;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be a number that fits an int: "12px", empty text or an overflow gives the
  // fallback.
  return (ec == std::errc() && ptr == s.data() + s.size()) ? value : fallback;
}

}  // namespace platform
