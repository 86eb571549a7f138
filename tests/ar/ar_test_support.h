// Shared pieces of the AR tests: the built sample targets and video linked
// into a test engine's streaming assets, and an engine on the virtual clock
// with an AR camera rig.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ar/target_database.h"
#include "test_support.h"

namespace ar_testing {

// The sample target database as the build made it.
platform::ar::TargetDatabase SampleTargets();
// Links the built "Quormel" and "ar" folders into `streaming`.
void LinkBuiltAssets(const std::filesystem::path& streaming);

}  // namespace ar_testing
