// AvatarPackageIndex: the avatar package server's list of its packages
// ("index.json" in its folder): each package's name, file, version, size,
// SHA-256 digest and the packages it needs first.
//
//   {"format": "sculptora-avatar-packages", "version": 1,
//    "packages": [{"name": "robot", "file": "robot.glb", "version": 1,
//                  "bytes": 52311, "sha256": "…", "dependencies": []}]}
//
// The list is read whole or refused; a package's size and digest make its
// download checkable, its version keys it in the package cache.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct AvatarPackageEntry {
  std::string name;
  std::string file;  // relative to the server's folder
  int version = 1;
  uint64_t bytes = 0;
  std::string sha256;
  std::vector<std::string> dependencies;
};

class AvatarPackageIndex {
 public:
  static constexpr size_t kMaxBytes = 1 << 20;
  static std::optional<AvatarPackageIndex> Parse(std::string_view text, std::string& error);

  const AvatarPackageEntry* Find(const std::string& name) const;
  const std::map<std::string, AvatarPackageEntry>& entries() const { return entries_; }
  // `name` and everything it needs, the needed ones first; null (with
  // `error`) for a name missing from the list or a dependency cycle.
  std::optional<std::vector<std::string>> Closure(const std::string& name, std::string& error) const;

 private:
  std::map<std::string, AvatarPackageEntry> entries_;
};

// A package name: plain names joined by '/' ("robot", "Bundles/Android/robot").
bool IsPackageName(std::string_view name);

}  // namespace platform
