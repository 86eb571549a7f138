// Names this app gives its own data inside a package's glTF (node,
// material and animation "extras"), and the generator that marks a package
// as written by it.
#pragma once

#include <cstddef>

namespace platform {

inline constexpr const char* kOwnGenerator = "Sculptora";
inline constexpr const char* kShaderExtra = "sculptora_shader";
inline constexpr const char* kTerrainExtra = "sculptora_terrain";
inline constexpr const char* kActiveExtra = "sculptora_active";
inline constexpr const char* kLoopExtra = "sculptora_loop";
inline constexpr const char* kUvTransformExtra = "sculptora_uv_transform";  // six numbers, column by column
// A node's ObjectNotes: an object of texts by key.
inline constexpr const char* kNotesExtra = "sculptora_notes";
// Notes larger than this, or more of them on one node, are not read.
inline constexpr size_t kMaxNoteBytes = 64 * 1024;
inline constexpr size_t kMaxNotesPerNode = 16;
inline constexpr int kMaxPackageDepth = 64;
// More joints than this in one skin are refused.
inline constexpr int kMaxSkinJoints = 1024;

}  // namespace platform
