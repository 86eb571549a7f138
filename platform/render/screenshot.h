// Writing what the screen showed at the end of the last frame to a PNG file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class EngineCore;

// Nullopt on success, else why no file was written.
std::optional<std::string> WriteScreenshotPng(EngineCore& core, const std::filesystem::path& file);

}  // namespace platform
