/*
 * Turns one table of achievements and a leaderboard entry into two JSON texts and writes them to
 * disk. The catalogue lists identifiers with their titles, and the settings map the app's constant
 * names to the same identifiers. Both texts read the same entries, so an identifier changed in the
 * table changes in both; the two files still have to be written again together.
 */
#include "game_services.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace content {

namespace {

// `constant` goes only into the settings and the texts only into the catalogue; `id` goes into
// both and is what links them.
struct Entry {
  const char* constant;  // the name of the app's identifier constant
  const char* id;        // the platform's identifier
  const char* title;
  const char* description;  // none for the leaderboard
};

// The identifiers are opaque to the app; these read well in a state file.
const Entry kAchievements[] = {
    {"achievement_10_points_platforms", "sculptora.points_10", "Ten hops",
     "Land on 10 platforms in one run"},
    {"achievement_20_points_platforms", "sculptora.points_20", "Twenty hops",
     "Land on 20 platforms in one run"},
    {"achievement_30_points_platforms", "sculptora.points_30", "Thirty hops",
     "Land on 30 platforms in one run"},
    {"achievement_40_points_platforms", "sculptora.points_40", "Into the night",
     "Land on 40 platforms in one run"},
    {"achievement_50_points_platforms", "sculptora.points_50", "Fifty and up",
     "Land on 50 or more platforms in one run"},
    {"achievement_10_points_crystal", "sculptora.crystal_10", "Diamond finder", "Own 10 diamonds"},
    {"achievement_30_points_crystal", "sculptora.crystal_30", "Diamond collector",
     "Own 30 diamonds"},
    {"achievement_90_points_crystal", "sculptora.crystal_90", "Treasure chest", "Own 90 diamonds"},
    {"achievement_270_points_crystal", "sculptora.crystal_270", "Diamond hoard",
     "Own 270 diamonds"},
    {"achievement_810_points_crystal", "sculptora.crystal_810", "Diamond baron",
     "Own 810 diamonds"},
    {"achievement_1000_points_crystal", "sculptora.crystal_1000", "Diamond tycoon",
     "Own 1,000 diamonds"},
    {"achievement_1_minute", "sculptora.minutes_1", "First minute", "Spend a minute in the game"},
    {"achievement_5_minute", "sculptora.minutes_5", "Warming up", "Spend 5 minutes in the game"},
    {"achievement_25_minute", "sculptora.minutes_25", "Regular", "Spend 25 minutes in the game"},
    {"achievement_125_minute", "sculptora.minutes_125", "Devoted", "Spend 125 minutes in the game"},
    {"achievement_625_minute", "sculptora.minutes_625", "Bounce master",
     "Spend 625 minutes in the game"},
    {"achievement_ach1", "sculptora.bonus_1", "Bonus challenge 1", "Coming in a later version"},
    {"achievement_ach2", "sculptora.bonus_2", "Bonus challenge 2", "Coming in a later version"},
    {"achievement_ach3", "sculptora.bonus_3", "Bonus challenge 3", "Coming in a later version"},
    {"achievement_ach4", "sculptora.bonus_4", "Bonus challenge 4", "Coming in a later version"},
    {"achievement_ach5", "sculptora.bonus_5", "Bonus challenge 5", "Coming in a later version"},
};
// The null description must not reach the JSON code, so the catalogue names just the id and title
// of this entry.
const Entry kLeaderboard = {"leaderboard_main_rating", "sculptora.main_rating", "Best runs",
                            nullptr};

bool WriteText(const std::filesystem::path& file, const std::string& text) {
  // The error code keeps a failed directory creation from throwing. If the folder is really
  // missing, opening the file fails and the result is false.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

std::string GameServicesCatalogueJson() {
  using J = nlohmann::ordered_json;
  J achievements = J::array();
  // A braced list of pairs that start with a string becomes a JSON object, so each entry is
  // appended as one object.
  for (const Entry& e : kAchievements)
    achievements.push_back({{"id", e.id}, {"title", e.title}, {"description", e.description}});
  // The explicit array call keeps the leaderboards a list even with a single entry.
  J doc = {{"achievements", achievements},
           {"leaderboards", J::array({{{"id", kLeaderboard.id}, {"title", kLeaderboard.title}}})}};
  return doc.dump(2) + "\n";
}

std::string GameServicesSettingsJson() {
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  // For example, "gameservices.achievement_1_minute" gets "sculptora.minutes_1". The constants
  // must be unique, because a repeated key would overwrite the earlier value. The std::string is
  // needed because two C strings cannot be joined with +.
  for (const Entry& e : kAchievements) settings[std::string("gameservices.") + e.constant] = e.id;
  settings[std::string("gameservices.") + kLeaderboard.constant] = kLeaderboard.id;
  return settings.dump(2) + "\n";
}

// The catalogue gets its own subfolder, created if needed; an existing file is replaced.
bool WriteGameServicesCatalogue(const std::filesystem::path& assets_dir) {
  return WriteText(assets_dir / "gameservices" / "catalogue.json", GameServicesCatalogueJson());
}

// This file lies directly in the given folder and is replaced as a whole, so settings added to it
// by hand are lost.
bool WriteGameServicesSettings(const std::filesystem::path& content_dir) {
  return WriteText(content_dir / "app-settings.json", GameServicesSettingsJson());
}

}  // namespace content
