#include "platform/avatar/package_index.h"

#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/avatar/avatar_recipe.h"

namespace platform {

namespace {

constexpr int kMaxDepth = 8;
constexpr size_t kMaxPackages = 1000;
constexpr uint64_t kMaxPackageBytes = 512ull << 20;

// Deeper nesting than the list ever has is refused before it is parsed.
bool NestingWithin(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool IsHexDigest(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

bool IsPackageName(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  size_t at = 0;
  while (at <= name.size()) {
    size_t slash = name.find('/', at);
    if (slash == std::string_view::npos) slash = name.size();
    if (!IsPlainName(name.substr(at, slash - at))) return false;
    at = slash + 1;
  }
  return true;
}

std::optional<AvatarPackageIndex> AvatarPackageIndex::Parse(std::string_view text, std::string& error) {
  if (text.size() > kMaxBytes) {
    error = "the package list is larger than 1 MB";
    return std::nullopt;
  }
  if (!NestingWithin(text, kMaxDepth)) {
    error = "the package list is nested too deep";
    return std::nullopt;
  }
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  // Every field's kind is checked before it is read: a field of another
  // kind is a list that is not ours, never an exception.
  const bool ours = doc.is_object() && doc.contains("format") && doc["format"].is_string() &&
                    doc["format"].get<std::string>() == "sculptora-avatar-packages";
  if (!ours || !doc.contains("packages") || !doc["packages"].is_array()) {
    error = "it is not a list of avatar packages";
    return std::nullopt;
  }
  if (doc["packages"].size() > kMaxPackages) {
    error = "the package list names too many packages";
    return std::nullopt;
  }
  AvatarPackageIndex index;
  for (const auto& p : doc["packages"]) {
    auto text_of = [&p](const char* key) {
      return p.is_object() && p.contains(key) && p[key].is_string() ? p[key].get<std::string>() : "";
    };
    AvatarPackageEntry e;
    e.name = text_of("name");
    e.file = text_of("file");
    e.sha256 = text_of("sha256");
    const std::string where = "the entry \"" + e.name.substr(0, 64) + "\"";
    if (!IsPackageName(e.name) || !IsPackageName(e.file)) {
      error = where + " has no usable name or file";
      return std::nullopt;
    }
    if (!p.contains("version") || !p["version"].is_number_integer() || p["version"].get<int64_t>() < 0 ||
        p["version"].get<int64_t>() > 1000000) {
      error = where + " has no usable version";
      return std::nullopt;
    }
    e.version = p["version"].get<int>();
    if (!p.contains("bytes") || !p["bytes"].is_number_unsigned() || p["bytes"].get<uint64_t>() == 0 ||
        p["bytes"].get<uint64_t>() > kMaxPackageBytes) {
      error = where + " has no usable size";
      return std::nullopt;
    }
    e.bytes = p["bytes"].get<uint64_t>();
    if (!IsHexDigest(e.sha256)) {
      error = where + " has no usable digest";
      return std::nullopt;
    }
    if (p.contains("dependencies")) {
      if (!p["dependencies"].is_array() || p["dependencies"].size() > 64) {
        error = where + " has unusable dependencies";
        return std::nullopt;
      }
      for (const auto& d : p["dependencies"]) {
        if (!d.is_string() || !IsPackageName(d.get<std::string>())) {
          error = where + " has unusable dependencies";
          return std::nullopt;
        }
        e.dependencies.push_back(d.get<std::string>());
      }
    }
    if (!index.entries_.emplace(e.name, e).second) {
      error = where + " is listed twice";
      return std::nullopt;
    }
  }
  return index;
}

const AvatarPackageEntry* AvatarPackageIndex::Find(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::optional<std::vector<std::string>> AvatarPackageIndex::Closure(const std::string& name,
                                                                    std::string& error) const {
  std::vector<std::string> order;
  std::set<std::string> done, visiting;
  std::function<bool(const std::string&)> visit = [&](const std::string& n) {
    if (done.count(n)) return true;
    if (visiting.count(n)) {
      error = "the avatar packages \"" + n + "\" and its dependencies need each other";
      return false;
    }
    const AvatarPackageEntry* e = Find(n);
    if (!e) {
      error = "the avatar package server has no package \"" + n + "\"";
      return false;
    }
    visiting.insert(n);
    for (const std::string& d : e->dependencies)
      if (!visit(d)) return false;
    visiting.erase(n);
    done.insert(n);
    order.push_back(n);
    return true;
  };
  if (!visit(name)) return std::nullopt;
  return order;
}

}  // namespace platform
