// Settings: deployment values (addresses, presets, device identity ...) read
// from a JSON settings file and overridden on the command line with
// --set NAME=VALUE. Every value is text; the app reads the names it knows.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Settings {
 public:
  // Merges a JSON object of scalar values into these settings; returns an
  // error text when the file cannot be read or is not such an object.
  std::optional<std::string> LoadFile(const std::filesystem::path& path);
  // Parses "NAME=VALUE"; returns false when there is no '=' or no name.
  bool SetFromAssignment(std::string_view assignment);

  void Set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }
  bool Has(std::string_view name) const { return values_.find(name) != values_.end(); }
  std::string Get(std::string_view name, std::string_view fallback = {}) const;
  int GetInt(std::string_view name, int fallback) const;
  const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace platform
