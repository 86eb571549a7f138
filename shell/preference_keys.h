// The table of stored-preference keys: every key the app reads or writes,
// with its type, its default on read and whether it is a secret.
#pragma once

#include <string_view>
#include <vector>

namespace sculptora {

namespace preference_keys {
inline constexpr std::string_view kLogin = "login";
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kToken = "token";
inline constexpr std::string_view kLastEnviromentPath = "LastEnviromentPath";
inline constexpr std::string_view kLastEnviromentName = "LastEnviromentName";
inline constexpr std::string_view kLastModelPath = "LastModelPath";
inline constexpr std::string_view kLastModelName = "LastModelName";
inline constexpr std::string_view kLastModelIsAvo = "LastModelIsAvo";
inline constexpr std::string_view kFirstLaunch = "FirstLaunch";
inline constexpr std::string_view kSupportedDevicesList = "QuormelSupportedDevicesList__";
inline constexpr std::string_view kTotalGameTime = "TotalGameTime";
inline constexpr std::string_view kGameOverCount = "GAMEOVER_COUNT";
inline constexpr std::string_view kBestScore = "_BESTSCORE";
inline constexpr std::string_view kLastScore = "_LASTSCORE";
inline constexpr std::string_view kDiamond = "_DIAMOND";
inline constexpr std::string_view kPlayerColor = "_PLAYERCOLOR";
}  // namespace preference_keys

enum class PreferenceType { kText, kInteger };

struct PreferenceKey {
  std::string_view key;
  PreferenceType type;
  int integer_default;  // for integer keys
  bool secret;          // encrypted at rest, never logged or shown
};

const std::vector<PreferenceKey>& PreferenceKeyTable();
const PreferenceKey* FindPreferenceKey(std::string_view key);

}  // namespace sculptora
