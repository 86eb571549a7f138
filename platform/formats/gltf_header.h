// What a binary glTF file says about itself before it is read: its
// container and format versions, who wrote it and the extensions it cannot
// be read without (or uses), so that a file this app cannot read is refused
// with its reason, not with whatever the full reader trips over first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/files.h"

namespace platform {

struct GltfHeader {
  uint32_t container_version = 0;
  std::string version;      // "asset.version"
  std::string min_version;  // "asset.minVersion"
  std::string generator;    // "asset.generator"
  std::vector<std::string> required;  // "extensionsRequired"
  std::vector<std::string> used;      // "extensionsUsed"
};

// False when the bytes are no binary glTF file with a readable JSON chunk
// (the full reader then says what is wrong).
bool ReadGltfHeader(const Bytes& bytes, GltfHeader& out);

// The extensions this app reads, so that a package may require them.
const std::vector<std::string>& SupportedGltfExtensions();

// Empty when this app can read such a package; else a sentence saying why
// not (the version it is in, or the extensions it needs).
std::string UnreadableGltfReason(const GltfHeader& header);

// For a package that fails to read: the extensions it uses that this app
// does not read, as a clause ("; it uses EXT_meshopt_compression, which
// this app does not read"), or empty.
std::string UnreadExtensionsClause(const GltfHeader& header);

}  // namespace platform
