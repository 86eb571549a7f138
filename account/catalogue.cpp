#include "account/catalogue.h"

#include <charconv>
#include <cmath>

#include "platform/core/json_reader.h"
#include "shell/global_variables.h"

namespace sculptora {

using platform::JsonValue;

namespace {

// A field's value as the JSON reader hands out a string value: a string as
// it is, a number, boolean or null as its JSON text.
bool StringValue(const JsonValue& object, const char* key, std::string& out, std::string& error,
                 const std::string& what) {
  auto it = object.Find(key);
  if (!it) {
    error = what + " has no \"" + key + "\"";
    return false;
  }
  if (auto text = it->StringValue()) {
    out = *text;
  } else if (it->isPrimitive()) {
    out = it->JsonText();
  } else {
    error = what + ": \"" + key + "\" is not a text";
    return false;
  }
  return true;
}

std::string Trimmed(std::string s) {
  const char* space = " \t\r\n\f\v";
  size_t b = s.find_first_not_of(space);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(space);
  return s.substr(b, e - b + 1);
}

// Reads every element of the array `key` with `read`, which is given the
// element, a fresh item and the element's name for messages ("figure 2").
template <class Item, class Read>
bool ParseList(const JsonValue& array, const char* key, const char* noun, std::vector<Item>& out,
               std::string& error, Read read) {
  if (!array.isArray()) {
    error = std::string("\"") + key + "\" is not an array";
    return false;
  }
  for (size_t i = 0; i < array.size(); ++i) {
    const JsonValue e = array[i];
    std::string what = std::string(noun) + " " + std::to_string(i + 1);
    if (!e.isObject()) {
      error = what + " is not an object";
      return false;
    }
    Item item;
    if (!read(e, item, what)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

}  // namespace

bool ParseModels(const JsonValue& array, std::vector<ModelItem>& out, std::string& error) {
  return ParseList<ModelItem>(array, "personModels", "figure", out, error,
                              [&error](const JsonValue& e, ModelItem& item, const std::string& what) {
    // "is_raw" is read from its JSON text, so a quoted number is refused.
    auto raw = e.Find("is_raw");
    if (!raw) {
      error = what + " has no \"is_raw\"";
      return false;
    }
    if (!raw->isPrimitive()) {
      error = what + ": \"is_raw\" is not an integer";
      return false;
    }
    std::string text = raw->JsonText();
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), item.isRaw);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
      error = what + ": \"is_raw\" is not an integer (" + text.substr(0, 40) + ")";
      return false;
    }
    // Optional: a height that is no number of centimetres a print can have
    // is left out, never a reason to refuse the catalogue.
    if (auto h = e.Find("print_height_cm"); h && h->isNumber()) {
      double cm = h->NumberValue().value_or(0);
      if (std::isfinite(cm) && cm >= 1 && cm <= 300) item.print_height_cm = static_cast<float>(cm);
    }
    return StringValue(e, "name", item.name, error, what) &&
           StringValue(e, "scan_id", item.scan_id, error, what) &&
           StringValue(e, "kivo_asset_url", item.kivo_asset_url, error, what) &&
           StringValue(e, "title", item.title, error, what) &&
           StringValue(e, "preview_url", item.preview_url, error, what);
  });
}

bool ParseEnvironment(const JsonValue& array, std::vector<EnvironmentItem>& out,
                      std::string& error) {
  return ParseList<EnvironmentItem>(array, "environmentModels", "environment", out, error,
                                    [&error](const JsonValue& e, EnvironmentItem& item,
                                             const std::string& what) {
    return StringValue(e, "name", item.name, error, what) &&
           StringValue(e, "kivo_asset_url", item.kivo_asset_url, error, what) &&
           StringValue(e, "title", item.title, error, what) &&
           StringValue(e, "preview_url", item.preview_url, error, what);
  });
}

bool ParseUser(const JsonValue& object, UserInfo& out, std::string& error) {
  if (!object.isObject()) {
    error = "\"user\" is not an object";
    return false;
  }
  UserInfo user;
  const std::pair<const char*, std::string*> fields[] = {
      {"username", &user.username},   {"first_name", &user.first_name},
      {"last_name", &user.last_name}, {"middle_name", &user.midle_name},
      {"email", &user.email}};
  for (const auto& [key, target] : fields) {
    auto it = object.Find(key);
    if (!it) {
      error = std::string("the user has no \"") + key + "\"";
      return false;
    }
    // A user field is a text (or a number, a boolean or null); an object or
    // an array does not fit the format.
    if (!it->isPrimitive()) {
      error = std::string("the user's \"") + key + "\" is not a text";
      return false;
    }
    // The field's JSON text with its quotes turned into blanks, trimmed: a
    // JSON null reads as "null".
    std::string text = it->JsonText();
    for (char& c : text)
      if (c == '"') c = ' ';
    *target = Trimmed(text);
  }
  if (!user.first_name.empty()) {
    user.username = user.first_name;
    if (!user.last_name.empty()) user.username = user.first_name + " " + user.last_name;
  }
  out = std::move(user);
  return true;
}

bool ParseData(const JsonValue& root, Catalogue& out, std::string& error) {
  if (!root.isObject()) {
    error = "the catalogue is not a JSON object";
    return false;
  }
  Catalogue c;
  for (const auto& [key, value] : root.Fields()) {
    if (key == ApiKeyName(ApiKeys::personModels)) {
      if (!ParseModels(value, c.models, error)) return false;
    } else if (key == ApiKeyName(ApiKeys::environmentModels)) {
      if (!ParseEnvironment(value, c.environments, error)) return false;
    } else if (key == ApiKeyName(ApiKeys::user)) {
      if (!ParseUser(value, c.user, error)) return false;
      c.has_user = true;
    }
  }
  out = std::move(c);
  return true;
}

bool ParseCatalogueText(std::string_view text, Catalogue& out, std::string& error) {
  std::string json_error;
  auto doc = platform::JsonDocument::Parse(text, &json_error);
  if (!doc) {
    error = "the catalogue is " + json_error;
    return false;
  }
  return ParseData(doc->root(), out, error);
}

}  // namespace sculptora
