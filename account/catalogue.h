// The catalogue records the shop server sends: figures, environments and the
// signed-in user, and the reading of the catalogue JSON into them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/json_reader.h"

namespace sculptora {

class EnvironmentItem {
 public:
  std::string name;            // identifier; the asset loader's cache key
  std::string kivo_asset_url;  // package address; "{0}" is the platform folder
  std::string title;           // display title
  std::string preview_url;     // preview picture
};

class ModelItem : public EnvironmentItem {
 public:
  int32_t isRaw = 0;        // 0: an avatar package; otherwise a raw scan (OBJ + JPG)
  std::string vendor_code;  // never filled
  std::string scan_id;
  // The height of the print the customer ordered, in centimetres, when the
  // shop gives it ("print_height_cm", optional); 0 when it does not.
  float print_height_cm = 0;
};

class UserInfo {
 public:
  std::string username;
  std::string first_name;
  std::string last_name;
  std::string midle_name;
  std::string email;
};

// A whole catalogue answer, read before anything of it is taken over.
struct Catalogue {
  std::vector<ModelItem> models;
  std::vector<EnvironmentItem> environments;
  UserInfo user;
  bool has_user = false;
};

// The reading steps, in the order of the answer's top-level keys; each
// returns false with `error` at the first thing that does not fit.
bool ParseData(const platform::JsonValue& root, Catalogue& out, std::string& error);
bool ParseModels(const platform::JsonValue& array, std::vector<ModelItem>& out, std::string& error);
bool ParseEnvironment(const platform::JsonValue& array, std::vector<EnvironmentItem>& out,
                      std::string& error);
bool ParseUser(const platform::JsonValue& object, UserInfo& out, std::string& error);
// Parses the answer text and reads it (the whole of it or nothing); JSON
// nested deeper than the platform's limit is refused before it is built.
bool ParseCatalogueText(std::string_view text, Catalogue& out, std::string& error);

}  // namespace sculptora
