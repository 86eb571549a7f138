/*
 * Parses catalogue text, separating faults that reject the whole document from faults that cost
 * one entry. ReadGameServicesCatalogue checks size, syntax and root type, then runs ReadList once
 * per list; both write errors and warnings into the same reading. The entries gather in a local
 * catalogue that moves into the reading only after both lists succeed, so a caller gets a complete
 * catalogue or none.
 */
#include "platform/social/game_services_catalogue.h"

#include <set>

#include "platform/core/json_reader.h"

namespace platform {

namespace {

constexpr size_t kMaxIdBytes = 200;
constexpr size_t kMaxTitleBytes = 200;
constexpr size_t kMaxDescriptionBytes = 600;

// The limit counts bytes, and the ellipsis comes on top of it. With limit 200 and a two-byte
// character at bytes 199 and 200, text[200] is a continuation byte, so the cut moves to 199 and
// drops the whole character.
std::string Capped(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // Cut before a UTF-8 continuation byte so no character is split.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

std::string TextField(const JsonValue& entry, std::string_view key, size_t limit) {
  auto field = entry.Find(key);
  if (!field) return {};
  auto text = field->StringValue();
  return text ? Capped(*text, limit) : std::string();
}

// Reads one list; false (with `error`) when the key holds something else
// than an array.
bool ReadList(const JsonValue& root, std::string_view key, bool with_description,
              std::vector<CatalogueEntry>& out, CatalogueReading& reading) {
  auto list = root.Find(key);
  if (!list) return true;  // a catalogue may have no leaderboards
  if (!list->isArray()) {
    reading.error = "\"" + std::string(key) + "\" is not a list";
    return false;
  }
  std::set<std::string, std::less<>> seen;
  for (size_t i = 0; i < list->size(); ++i) {
    const JsonValue entry = (*list)[i];
    const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
    // Counts the entries kept, not the index, so skipped ones do not use up the limit.
    if (out.size() >= kMaxCatalogueEntries) {
      reading.warnings.push_back(std::string(key) + ": only the first " +
                                 std::to_string(kMaxCatalogueEntries) + " entries are read");
      break;
    }
    auto id = entry.isObject() ? entry.Find("id") : std::nullopt;
    auto id_text = id ? id->StringValue() : std::nullopt;
    // An overlong id is skipped rather than cut like the texts, because FindAchievement compares
    // whole ids.
    if (!id_text || id_text->empty() || id_text->size() > kMaxIdBytes) {
      reading.warnings.push_back(where + " has no usable \"id\"; skipped");
      continue;
    }
    if (!seen.insert(std::string(*id_text)).second) {
      reading.warnings.push_back(where + " repeats the id \"" + std::string(*id_text) +
                                 "\"; skipped");
      continue;
    }
    CatalogueEntry e;
    e.id = std::string(*id_text);
    e.title = TextField(entry, "title", kMaxTitleBytes);
    if (e.title.empty()) e.title = e.id;
    if (with_description) e.description = TextField(entry, "description", kMaxDescriptionBytes);
    out.push_back(std::move(e));
  }
  return true;
}

}  // namespace

// The result points into the achievements vector and is valid only until that vector changes.
const CatalogueEntry* GameServicesCatalogue::FindAchievement(std::string_view id) const {
  for (const CatalogueEntry& e : achievements)
    if (e.id == id) return &e;
  return nullptr;
}

CatalogueReading ReadGameServicesCatalogue(std::string_view text) {
  CatalogueReading reading;
  if (text.size() > kMaxCatalogueBytes) {
    reading.error = "it is larger than " + std::to_string(kMaxCatalogueBytes >> 20) + " MB";
    return reading;
  }
  std::string parse_error;
  auto doc = JsonDocument::Parse(text, &parse_error);
  if (!doc) {
    reading.error = "it is not JSON (" + parse_error + ")";
    return reading;
  }
  if (!doc->root().isObject()) {
    reading.error = "it is not a JSON object";
    return reading;
  }
  GameServicesCatalogue catalogue;
  if (!ReadList(doc->root(), "achievements", true, catalogue.achievements, reading) ||
      !ReadList(doc->root(), "leaderboards", false, catalogue.leaderboards, reading))
    return reading;
  reading.catalogue = std::move(catalogue);
  return reading;
}

}  // namespace platform
