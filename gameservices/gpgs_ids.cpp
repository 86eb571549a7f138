/*
 * Fills the identifiers from the settings by walking one table that pairs the name of each member
 * with a pointer to it. The name gives the settings key and the pointer says where the value goes,
 * so a member left out of the table would stay empty without a warning.
 */
#include "gameservices/gpgs_ids.h"

#include "platform/core/log.h"
#include "platform/core/settings.h"

namespace sculptora {

const std::vector<GPGSIds::Constant>& GPGSIds::Constants() {
// The # operator turns the member's name into text, so the two cannot drift apart, but renaming a
// member also renames its setting.
#define SCULPTORA_GPGS_ID(name) \
  Constant { #name, &GPGSIds::name }
  static const std::vector<Constant> constants = {
      SCULPTORA_GPGS_ID(achievement_10_points_platforms),
      SCULPTORA_GPGS_ID(achievement_20_points_platforms),
      SCULPTORA_GPGS_ID(achievement_30_points_platforms),
      SCULPTORA_GPGS_ID(achievement_40_points_platforms),
      SCULPTORA_GPGS_ID(achievement_50_points_platforms),
      SCULPTORA_GPGS_ID(achievement_10_points_crystal),
      SCULPTORA_GPGS_ID(achievement_30_points_crystal),
      SCULPTORA_GPGS_ID(achievement_90_points_crystal),
      SCULPTORA_GPGS_ID(achievement_270_points_crystal),
      SCULPTORA_GPGS_ID(achievement_810_points_crystal),
      SCULPTORA_GPGS_ID(achievement_1000_points_crystal),
      SCULPTORA_GPGS_ID(achievement_1_minute),
      SCULPTORA_GPGS_ID(achievement_5_minute),
      SCULPTORA_GPGS_ID(achievement_25_minute),
      SCULPTORA_GPGS_ID(achievement_125_minute),
      SCULPTORA_GPGS_ID(achievement_625_minute),
      SCULPTORA_GPGS_ID(achievement_ach1),
      SCULPTORA_GPGS_ID(achievement_ach2),
      SCULPTORA_GPGS_ID(achievement_ach3),
      SCULPTORA_GPGS_ID(achievement_ach4),
      SCULPTORA_GPGS_ID(achievement_ach5),
      SCULPTORA_GPGS_ID(leaderboard_main_rating),
  };
#undef SCULPTORA_GPGS_ID
  return constants;
}

GPGSIds GPGSIds::FromSettings(const platform::Settings& settings, platform::Logger& log) {
  GPGSIds ids;
  for (const Constant& c : Constants()) {
    // For example, achievement_1_minute is read from "gameservices.achievement_1_minute".
    std::string setting = std::string(kSettingPrefix) + std::string(c.name);
    // A setting that is present but empty counts as missing and is warned about too.
    if (settings.Has(setting) && !settings.Get(setting).empty()) {
      ids.*c.value = settings.Get(setting);
    } else {
      log.Warning("Game services: no identifier for " + std::string(c.name) + " (setting " +
                  setting + "); its reports fail");
    }
  }
  return ids;
}

}  // namespace sculptora
