// RaceLibrary: the races an avatar can take in this scene. It is updated
// for a race name once that race's package is loaded (the app's own
// packages count as loaded); an avatar changes only to races it holds.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/avatar/avatar_race.h"
#include "platform/core/component.h"

namespace platform {

class DynamicPackageLoader;

class RaceLibrary : public ComponentBase<RaceLibrary> {
 public:
  // Where the packages come from; empty: the live DynamicPackageLoader.
  WeakRef<DynamicPackageLoader> packageLoader;

  // Takes the race `name` from the loaded packages; false, with a log
  // line, when none of them holds it.
  bool UpdateForRace(const std::string& name);
  std::shared_ptr<AvatarRace> Get(const std::string& name) const;
  std::vector<std::string> RaceNames() const;

 private:
  DynamicPackageLoader* Loader() const;
  std::map<std::string, std::shared_ptr<AvatarRace>> races_;
};

}  // namespace platform
