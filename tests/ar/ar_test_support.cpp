#include "ar/ar_test_support.h"

#include <gtest/gtest.h>

namespace ar_testing {

platform::ar::TargetDatabase SampleTargets() {
  std::filesystem::path stem =
      std::filesystem::path(SCULPTORA_STREAMING_ASSETS) / "Quormel" / "Velcastrum";
  auto xml = platform::ReadFileBytes(stem.string() + ".xml");
  auto dat = platform::ReadFileBytes(stem.string() + ".dat");
  platform::ar::TargetDatabase db;
  EXPECT_TRUE(xml && dat) << "the build makes " << stem;
  if (!xml || !dat) return db;
  auto error = platform::ar::ReadTargetDatabase(std::string(xml->begin(), xml->end()), *dat, db);
  EXPECT_FALSE(error) << *error;
  return db;
}

void LinkBuiltAssets(const std::filesystem::path& streaming) {
  std::filesystem::create_directories(streaming);
  for (const char* folder : {"Quormel", "ar"}) {
    std::error_code ec;
    std::filesystem::create_directory_symlink(
        std::filesystem::path(SCULPTORA_STREAMING_ASSETS) / folder, streaming / folder, ec);
  }
}

}  // namespace ar_testing
