// The app's achievements and leaderboard on the local game services: the
// catalogue shipped in the streaming assets ("gameservices/catalogue.json")
// and the settings that give each of the app's identifier constants its
// value there ("gameservices.<constant>"), which the local shop hands to
// the app with the rest of its settings. One table makes both, so they
// always agree.
#pragma once

#include <filesystem>
#include <string>

namespace content {

// The catalogue's JSON text.
std::string GameServicesCatalogueJson();
// A JSON object of the settings "gameservices.<constant>" = identifier.
std::string GameServicesSettingsJson();

bool WriteGameServicesCatalogue(const std::filesystem::path& assets_dir);
// The settings go beside the shop's content, as "app-settings.json".
bool WriteGameServicesSettings(const std::filesystem::path& content_dir);

}  // namespace content
