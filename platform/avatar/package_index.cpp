/*
 * Reads the server's package list, checks it, and works out in which order packages must be
 * loaded. Parse goes from cheap tests on the raw text to the JSON and then to each entry, and the
 * first fault refuses the whole list. Dependencies are only checked as names there; whether they
 * exist or form a circle comes out in Closure. One bad dependency therefore blocks just the
 * packages that need it, not the list.
 */
#include "platform/avatar/package_index.h"

#include <functional>
#include <set>

#include "platform/avatar/avatar_recipe.h"
#include "platform/core/json_reader.h"

namespace platform {

namespace {

// The fields read here need four levels: the root object, "packages", an entry and its
// "dependencies".
constexpr int kMaxDepth = 8;
constexpr size_t kMaxPackages = 1000;
constexpr uint64_t kMaxPackageBytes = 512ull << 20;

// Deeper nesting than the list ever has is refused before it is parsed.
bool NestingWithin(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    // Brackets inside strings do not count, and an escaped quote does not end a string. Whether
    // the brackets match is left to the JSON parser.
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Digits must be lower case; a digest written with "A" to "F" is refused.
bool IsHexDigest(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

bool IsPackageName(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  size_t at = 0;
  // The "<=" gives a name ending in '/' one more, empty part, which IsPlainName refuses. "robot/"
  // is refused this way, and "/robot" and "a//b" for their empty parts too.
  while (at <= name.size()) {
    size_t slash = name.find('/', at);
    if (slash == std::string_view::npos) slash = name.size();
    if (!IsPlainName(name.substr(at, slash - at))) return false;
    at = slash + 1;
  }
  return true;
}

std::optional<AvatarPackageIndex> AvatarPackageIndex::Parse(std::string_view text, std::string& error) {
  if (text.size() > kMaxBytes) {
    error = "the package list is larger than 1 MB";
    return std::nullopt;
  }
  if (!NestingWithin(text, kMaxDepth)) {
    error = "the package list is nested too deep";
    return std::nullopt;
  }
  auto doc = JsonDocument::Parse(text);
  // Every field's kind is checked as it is read: a field of another kind is
  // a list that is not ours.
  auto text_of = [](const JsonValue& object, std::string_view key) {
    // A missing field and one of another kind both come back as an empty string, which the checks
    // on format, name, file and digest refuse.
    auto field = object.Find(key);
    auto value = field ? field->StringValue() : std::nullopt;
    return value ? std::string(*value) : std::string();
  };
  std::optional<JsonValue> packages = doc ? doc->root().Find("packages") : std::nullopt;
  if (!doc || !doc->root().isObject() || text_of(doc->root(), "format") != "sculptora-avatar-packages" ||
      !packages || !packages->isArray()) {
    error = "it is not a list of avatar packages";
    return std::nullopt;
  }
  if (packages->size() > kMaxPackages) {
    error = "the package list names too many packages";
    return std::nullopt;
  }
  AvatarPackageIndex index;
  for (size_t i = 0; i < packages->size(); ++i) {
    const JsonValue p = (*packages)[i];
    AvatarPackageEntry e;
    e.name = text_of(p, "name");
    e.file = text_of(p, "file");
    e.sha256 = text_of(p, "sha256");
    // The name is not checked yet and may be very long, so the message takes only its first 64
    // bytes.
    const std::string where = "the entry \"" + e.name.substr(0, 64) + "\"";
    auto fail = [&](const char* what) -> std::optional<AvatarPackageIndex> {
      error = where + " has " + what;
      return std::nullopt;
    };
    if (!p.isObject() || !IsPackageName(e.name) || !IsPackageName(e.file)) return fail("no usable name or file");
    auto integer = [&p](std::string_view key) -> std::optional<int64_t> {
      auto field = p.Find(key);
      return field ? field->IntegerValue() : std::nullopt;
    };
    auto version = integer("version");
    // The range is tested on the 64-bit value, before the cast to int could change it.
    if (!version || *version < 0 || *version > 1000000) return fail("no usable version");
    e.version = static_cast<int>(*version);
    auto bytes = integer("bytes");
    // The sign is tested first, since a negative size would turn into a huge one when cast to
    // unsigned. Zero is refused too.
    if (!bytes || *bytes <= 0 || static_cast<uint64_t>(*bytes) > kMaxPackageBytes) return fail("no usable size");
    e.bytes = static_cast<uint64_t>(*bytes);
    if (!IsHexDigest(e.sha256)) return fail("no usable digest");
    // The field may be left out, which means no dependencies.
    if (auto deps = p.Find("dependencies")) {
      if (!deps->isArray() || deps->size() > 64) return fail("unusable dependencies");
      for (size_t d = 0; d < deps->size(); ++d) {
        auto name = (*deps)[d].StringValue();
        if (!name || !IsPackageName(*name)) return fail("unusable dependencies");
        e.dependencies.emplace_back(*name);
      }
    }
    // emplace inserts nothing when the name is already there, which is how a double entry shows.
    if (!index.entries_.emplace(e.name, e).second) {
      error = where + " is listed twice";
      return std::nullopt;
    }
  }
  return index;
}

// The pointer leads into this index and is dead once the index is destroyed or replaced.
const AvatarPackageEntry* AvatarPackageIndex::Find(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::optional<std::vector<std::string>> AvatarPackageIndex::Closure(const std::string& name,
                                                                    std::string& error) const {
  std::vector<std::string> order;
  std::set<std::string> done, visiting;
  // Goes depth first: `visiting` holds the path being followed, `done` what is already in the
  // order. If a needs b and c, and both need d, the result is d, b, c, a, with d only once. If a
  // needs b and b needs a, the second visit finds a still in `visiting` and reports the circle.
  // This also keeps the recursion no deeper than the number of listed packages.
  std::function<bool(const std::string&)> visit = [&](const std::string& n) {
    if (done.count(n)) return true;
    if (visiting.count(n)) {
      error = "the avatar packages \"" + n + "\" and its dependencies need each other";
      return false;
    }
    const AvatarPackageEntry* e = Find(n);
    if (!e) {
      error = "the avatar package server has no package \"" + n + "\"";
      return false;
    }
    visiting.insert(n);
    for (const std::string& d : e->dependencies)
      if (!visit(d)) return false;
    visiting.erase(n);
    done.insert(n);
    // Added after its dependencies, which is what puts the needed packages first.
    order.push_back(n);
    return true;
  };
  if (!visit(name)) return std::nullopt;
  return order;
}

}  // namespace platform
