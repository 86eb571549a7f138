// Seeds for the fuzz targets: files of the kinds outside tools write, so
// that fuzzing starts from the paths they take (root matrices, unnamed
// nodes, skins, texture transforms; CMYK and YCCK pictures).
#pragma once

#include <filesystem>

#include "platform/core/files.h"

namespace content {

// A package as a public exporter writes one: Z-up in centimetres under a
// root matrix named "Model", unnamed parts, a skinned strip with a bending
// clip, a picture shared by two textures, one with a texture transform.
platform::Bytes OutsideToolPackage();

// DIR/package/*.glb and DIR/image/*.jpg; false when they cannot be written.
bool WriteFuzzSeeds(const std::filesystem::path& dir);

}  // namespace content
