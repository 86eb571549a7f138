/*
 * Reads just enough of a binary glTF file to tell which version and extensions it asks for,
 * without building a model. ReadGltfHeader fills a GltfHeader from the fixed leading bytes and the
 * JSON chunk; UnreadableGltfReason turns that into a refusal, empty when it finds none, and
 * UnreadExtensionsClause into a tail for another error message. Both measure names against
 * SupportedGltfExtensions, so an entry added there is no longer reported by either. Text from the
 * file goes through Printable before it enters a message.
 */
#include "platform/formats/gltf_header.h"

#include <algorithm>
#include <cstring>

#include "platform/core/json_reader.h"

namespace platform {

namespace {

// Little-endian whatever the host. The caller must have checked that four bytes exist from `at`.
uint32_t Read32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The strings of an array field of `object`.
void StringsOf(const JsonValue& object, std::string_view key, std::vector<std::string>& out) {
  // A field that is absent or no array adds nothing, and entries that are not strings are skipped.
  auto array = object.Find(key);
  if (!array || !array->isArray()) return;
  for (size_t i = 0; i < array->size(); ++i)
    if (auto text = (*array)[i].StringValue()) out.emplace_back(*text);
}

std::string StringOf(const JsonValue& object, std::string_view key) {
  auto value = object.Find(key);
  auto text = value ? value->StringValue() : std::nullopt;
  return text ? std::string(*text) : std::string();
}

// A name from the file as it may appear in a message: printable and short.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text.substr(0, 80)) out += c >= 0x20 && c < 0x7f ? c : '?';
  if (text.size() > 80) out += "...";
  return out;
}

std::string JoinNames(const std::vector<std::string>& names) {
  constexpr size_t kShown = 6;
  std::string out;
  const size_t shown = std::min(names.size(), kShown);
  for (size_t i = 0; i < shown; ++i) {
    // " and " comes before the last name only when none are left out: three names read "a, b and
    // c", while eight read as six with commas, then " and 2 more".
    if (i > 0) out += i + 1 == shown && shown == names.size() ? " and " : ", ";
    out += Printable(names[i]);
  }
  if (names.size() > shown) out += " and " + std::to_string(names.size() - shown) + " more";
  return out;
}

// The major and minor numbers of "2.0"; false when it is no such number.
bool ParseVersion(const std::string& text, int& major, int& minor) {
  const size_t dot = text.find('.');
  // Each part must have one to four characters, which keeps the sums below within 9999. A second
  // dot passes here but fails the digit test.
  if (dot == std::string::npos || dot == 0 || dot > 4 || dot + 1 >= text.size() || text.size() - dot - 1 > 4)
    return false;
  major = minor = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == dot) continue;
    if (text[i] < '0' || text[i] > '9') return false;
    int& part = i < dot ? major : minor;
    part = part * 10 + (text[i] - '0');
  }
  return true;
}

// Keeps the file's order and names a repeated extension once.
std::vector<std::string> Unsupported(const std::vector<std::string>& names) {
  std::vector<std::string> missing;
  const auto& supported = SupportedGltfExtensions();
  for (const std::string& name : names)
    if (std::find(supported.begin(), supported.end(), name) == supported.end() &&
        std::find(missing.begin(), missing.end(), name) == missing.end())
      missing.push_back(name);
  return missing;
}

}  // namespace

bool ReadGltfHeader(const Bytes& bytes, GltfHeader& out) {
  // Cleared first, so a reused header keeps nothing from an earlier file.
  out = {};
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "glTF", 4) != 0) return false;
  out.container_version = Read32(bytes, 4);
  if (out.container_version != 2) return true;  // its layout differs; the version says enough
  // The first chunk starts after the 12-byte header: its length is at 12, its type at 16 and its
  // data at 20.
  if (bytes.size() < 20 || Read32(bytes, 16) != 0x4E4F534Au) return false;  // "JSON"
  const uint32_t length = Read32(bytes, 12);
  // Compared with what remains after byte 20, which the size check above keeps from wrapping.
  if (length > bytes.size() - 20) return false;
  auto doc = JsonDocument::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data() + 20), length));
  if (!doc || !doc->root().isObject()) return false;
  const JsonValue root = doc->root();
  if (auto asset = root.Find("asset"); asset && asset->isObject()) {
    out.version = StringOf(*asset, "version");
    out.min_version = StringOf(*asset, "minVersion");
    out.generator = StringOf(*asset, "generator");
  }
  StringsOf(root, "extensionsRequired", out.required);
  StringsOf(root, "extensionsUsed", out.used);
  return true;
}

const std::vector<std::string>& SupportedGltfExtensions() {
  static const std::vector<std::string> supported = {
      "KHR_texture_transform",
      "KHR_materials_unlit",
      // Emission is not drawn, so its strength has nothing to change.
      "KHR_materials_emissive_strength",
  };
  return supported;
}

std::string UnreadExtensionsClause(const GltfHeader& header) {
  std::vector<std::string> missing = Unsupported(header.used);
  return missing.empty() ? std::string() : "; it uses " + JoinNames(missing) + ", which this app does not read";
}

std::string UnreadableGltfReason(const GltfHeader& header) {
  // Tested first, because for another container version ReadGltfHeader stops before the JSON and
  // the other fields stay empty.
  if (header.container_version != 2)
    return header.container_version == 1 ? "this asset package is a glTF 1.0 binary; this app reads glTF 2.0"
                                         : "this asset package is a glTF binary of version " +
                                               std::to_string(header.container_version) + "; this app reads glTF 2.0";
  int major = 0, minor = 0;
  // Only the major number counts here, so "2.1" passes; an absent version is not refused.
  if (!header.version.empty() && (!ParseVersion(header.version, major, minor) || major != 2))
    return "this asset package is glTF " + Printable(header.version) + "; this app reads glTF 2.0";
  // The minimum is stricter: "2.0" passes, but "2.1" is refused for its minor number.
  if (!header.min_version.empty() && (!ParseVersion(header.min_version, major, minor) || major != 2 || minor > 0))
    return "this asset package needs glTF " + Printable(header.min_version) + "; this app reads glTF 2.0";
  std::vector<std::string> missing = Unsupported(header.required);
  if (!missing.empty())
    return "this asset package needs " + JoinNames(missing) + ", which this app does not read";
  return {};
}

}  // namespace platform
