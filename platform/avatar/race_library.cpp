/*
 * Keeps a map from race name to race, filled on request from a package loader and read afterwards
 * without going back to it. Get returns null for a name until UpdateForRace has succeeded for it.
 */
#include "platform/avatar/race_library.h"

#include "platform/avatar/dynamic_package_loader.h"
#include "platform/engine/engine.h"

namespace platform {

DynamicPackageLoader* RaceLibrary::Loader() const {
  if (packageLoader) return packageLoader.get();
  return DynamicPackageLoader::Instance.get();
}

bool RaceLibrary::UpdateForRace(const std::string& name) {
  DynamicPackageLoader* loader = Loader();
  if (!loader) {
    engine().log().Error("Race library: there is no avatar package loader to take \"" + name + "\" from");
    return false;
  }
  loader->LoadBuiltInPackage(name);
  auto race = loader->packageManager().FindRace(engine(), name);
  if (!race) {
    engine().log().Warning("Race library: no loaded avatar package holds the race \"" + name + "\"");
    return false;
  }
  // Replaces the race held from an earlier update. A failed update has returned before this line,
  // so it leaves the earlier race in place.
  races_[name] = race;
  return true;
}

std::shared_ptr<AvatarRace> RaceLibrary::Get(const std::string& name) const {
  auto it = races_.find(name);
  return it == races_.end() ? nullptr : it->second;
}

std::vector<std::string> RaceLibrary::RaceNames() const {
  std::vector<std::string> names;
  for (const auto& [name, race] : races_) names.push_back(name);
  return names;
}

}  // namespace platform
