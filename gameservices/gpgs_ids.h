// GPGSIds: the identifiers of the app's achievements and leaderboard on the
// game-services platform. They are the platform's configuration for the
// app, so their values come from the settings "gameservices.<constant>";
// a constant with no setting is empty (and its report fails), and reading
// the set warns once for each such constant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Logger;
class Settings;
}  // namespace platform

namespace sculptora {

struct GPGSIds {
  std::string achievement_10_points_platforms;
  std::string achievement_20_points_platforms;
  std::string achievement_30_points_platforms;
  std::string achievement_40_points_platforms;
  std::string achievement_50_points_platforms;
  std::string achievement_10_points_crystal;
  std::string achievement_30_points_crystal;
  std::string achievement_90_points_crystal;
  std::string achievement_270_points_crystal;
  std::string achievement_810_points_crystal;
  std::string achievement_1000_points_crystal;
  std::string achievement_1_minute;
  std::string achievement_5_minute;
  std::string achievement_25_minute;
  std::string achievement_125_minute;
  std::string achievement_625_minute;
  std::string achievement_ach1;
  std::string achievement_ach2;
  std::string achievement_ach3;
  std::string achievement_ach4;
  std::string achievement_ach5;
  std::string leaderboard_main_rating;

  static constexpr std::string_view kSettingPrefix = "gameservices.";

  static GPGSIds FromSettings(const platform::Settings& settings, platform::Logger& log);

  struct Constant {
    std::string_view name;
    std::string GPGSIds::*value;
  };
  // Every constant by its name, in declaration order.
  static const std::vector<Constant>& Constants();
};

}  // namespace sculptora
