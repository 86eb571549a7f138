// The catalogue of the local game services: the achievements and
// leaderboards the app has on the platform, read from a JSON file:
//
//   {"achievements": [{"id": "...", "title": "...", "description": "..."}],
//    "leaderboards": [{"id": "...", "title": "..."}]}
//
// The file comes from outside the code (a deployment names it), so it is
// read defensively: anything that is not that shape is reported, entries
// without an identifier are skipped, repeated identifiers keep the first,
// and texts are held to a sane length.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CatalogueEntry {
  std::string id;
  std::string title;
  std::string description;  // empty for leaderboards
};

struct GameServicesCatalogue {
  std::vector<CatalogueEntry> achievements;
  std::vector<CatalogueEntry> leaderboards;

  const CatalogueEntry* FindAchievement(std::string_view id) const;
};

struct CatalogueReading {
  std::optional<GameServicesCatalogue> catalogue;  // none: the file is not a catalogue
  std::string error;                               // why not
  std::vector<std::string> warnings;               // entries skipped
};

inline constexpr size_t kMaxCatalogueBytes = 1 << 20;
inline constexpr size_t kMaxCatalogueEntries = 1000;

CatalogueReading ReadGameServicesCatalogue(std::string_view text);

}  // namespace platform
