// The installed image-target database: the setting "ar.database" names its
// two files without their endings (default "Quormel/Velcastrum"), read from
// the persistent data folder when both are there (the copy the AR entry
// extracts), else from the streaming assets.
#pragma once

#include <optional>
#include <string>

#include "platform/ar/target_database.h"

namespace platform {
class Engine;
}

namespace platform::ar {

inline constexpr const char* kDefaultTargetDatabase = "Quormel/Velcastrum";

// An error text, or nothing with `out` filled; `where` tells which copy.
std::optional<std::string> ReadInstalledTargets(Engine& engine, TargetDatabase& out,
                                                std::string* where = nullptr);
// Only the list (names and printed sizes), for scene builders.
std::optional<std::string> ReadInstalledTargetList(Engine& engine, std::vector<TargetInfo>& out);

}  // namespace platform::ar
