/*
 * Keeps the preference keys in one static table and finds an entry by a linear, case-sensitive
 * search. The table is built on first use and lives until the program ends, so returned pointers
 * stay valid; an unknown key gives null.
 */
#include "shell/preference_keys.h"

namespace sculptora {

const std::vector<PreferenceKey>& PreferenceKeyTable() {
  using namespace preference_keys;
  using T = PreferenceType;
  // The columns are key, type, integer default and secret flag. kLastModelIsAvo alone defaults to
  // -1, so a missing value can be told from a stored 0.
  static const std::vector<PreferenceKey> table = {
      {kLogin, T::kText, 0, false},
      {kPassword, T::kText, 0, true},
      {kToken, T::kText, 0, true},
      {kLastEnviromentPath, T::kText, 0, false},
      {kLastEnviromentName, T::kText, 0, false},
      {kLastModelPath, T::kText, 0, false},
      {kLastModelName, T::kText, 0, false},
      {kLastModelIsAvo, T::kInteger, -1, false},
      {kFirstLaunch, T::kInteger, 0, false},
      {kSupportedDevicesList, T::kText, 0, false},
      {kTotalGameTime, T::kInteger, 0, false},
      {kGameOverCount, T::kInteger, 0, false},
      {"c1", T::kInteger, 0, false},
      {"c2", T::kInteger, 0, false},
      {"c3", T::kInteger, 0, false},
      {"c4", T::kInteger, 0, false},
      {"c5", T::kInteger, 0, false},
      {"c6", T::kInteger, 0, false},
      {"c7", T::kInteger, 0, false},
      {"c8", T::kInteger, 0, false},
      {"c9", T::kInteger, 0, false},
      {"c10", T::kInteger, 0, false},
      {kBestScore, T::kInteger, 0, false},
      {kLastScore, T::kInteger, 0, false},
      {kDiamond, T::kInteger, 0, false},
      {kPlayerColor, T::kInteger, 0, false},
  };
  return table;
}

const PreferenceKey* FindPreferenceKey(std::string_view key) {
  for (const auto& entry : PreferenceKeyTable())
    if (entry.key == key) return &entry;
  return nullptr;
}

}  // namespace sculptora
