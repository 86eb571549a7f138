// The image-target database: which printed pictures the tracker knows.
//
// Two files side by side, "NAME.xml" and "NAME.dat":
//   NAME.xml  the list of targets: name and printed width and height in
//             metres (pugixml);
//   NAME.dat  per target its picture (PNG) and its ORB features at several
//             scales; versioned, with a SHA-256 over every entry.
// Both are outside input to the reader: every count and size is checked
// against the bytes there are and against fixed limits, and a damaged file
// is refused with a reason, never half read.
//
// .dat layout (little-endian):
//   "SCTD" u32 version(=1) u32 entry_count
//   per entry:
//     u16 name_length, name bytes
//     u32 picture_width u32 picture_height
//     u32 png_length, png bytes
//     u16 level_count; per level:
//       f32 scale  u32 keypoint_count
//       keypoint_count x (f32 x, f32 y, f32 size, f32 angle, f32 response, i32 octave)
//       keypoint_count x 32 descriptor bytes
//     32 bytes SHA-256 of the entry's bytes above
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/files.h"

namespace platform::ar {

inline constexpr uint32_t kTargetDataVersion = 1;
inline constexpr size_t kDescriptorBytes = 32;

// Limits the reader holds every file to.
inline constexpr size_t kMaxTargets = 64;
inline constexpr size_t kMaxTargetNameLength = 128;
inline constexpr uint32_t kMaxTargetPictureSide = 4096;
inline constexpr size_t kMaxTargetPngBytes = 16u << 20;
inline constexpr size_t kMaxFeatureLevels = 8;
inline constexpr size_t kMaxKeypointsPerLevel = 8192;

// One feature point, in the full-size picture's pixels (rows from the top).
struct TargetKeypoint {
  float x = 0, y = 0, size = 0, angle = 0, response = 0;
  int32_t octave = 0;
};

// The features found in the picture shrunk by `scale`.
struct TargetFeatureLevel {
  float scale = 1;
  std::vector<TargetKeypoint> keypoints;
  std::vector<uint8_t> descriptors;  // kDescriptorBytes per keypoint
};

// A target as the .dat holds it.
struct TargetEntry {
  std::string name;
  uint32_t width = 0, height = 0;  // picture pixels
  Bytes png;
  std::vector<TargetFeatureLevel> levels;
};

// A target as the .xml lists it.
struct TargetInfo {
  std::string name;
  double width_m = 0, height_m = 0;  // printed size
};

// A whole database: the list and the data, matched by name, in list order.
struct TargetDatabase {
  std::vector<TargetInfo> targets;
  std::vector<TargetEntry> entries;
};

// Each returns an error text, or nothing when it read the whole input.
std::optional<std::string> ReadTargetList(std::string_view xml, std::vector<TargetInfo>& out);
std::optional<std::string> ReadTargetData(const uint8_t* data, size_t size,
                                          std::vector<TargetEntry>& out);
// Both files, with their cross-checks (every listed target has its data,
// names are unique, the picture's shape matches the printed shape).
std::optional<std::string> ReadTargetDatabase(std::string_view xml, const Bytes& dat,
                                              TargetDatabase& out);

std::string WriteTargetList(const std::vector<TargetInfo>& targets);
Bytes WriteTargetData(const std::vector<TargetEntry>& entries);

std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size);

}  // namespace platform::ar
