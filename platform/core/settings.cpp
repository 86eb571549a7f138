#include "platform/core/settings.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace platform {

std::optional<std::string> Settings::LoadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read settings file " + path.string();
  std::stringstream buffer;
  buffer << in.rdbuf();
  nlohmann::json doc = nlohmann::json::parse(buffer.str(), nullptr, false);
  if (doc.is_discarded()) return "settings file " + path.string() + " is not valid JSON";
  if (!doc.is_object()) return "settings file " + path.string() + " must hold a JSON object";
  for (auto& [name, value] : doc.items()) {
    if (value.is_string()) {
      values_[name] = value.get<std::string>();
    } else if (value.is_number() || value.is_boolean()) {
      values_[name] = value.dump();
    } else if (!value.is_null()) {
      return "setting \"" + name + "\" in " + path.string() + " must be text, a number or a boolean";
    }
  }
  return std::nullopt;
}

bool Settings::SetFromAssignment(std::string_view assignment) {
  auto eq = assignment.find('=');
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
  return (ec == std::errc() && ptr == s.data() + s.size()) ? value : fallback;
}

}  // namespace platform
