// The app's own UI pictures (buttons, panels, backgrounds, overlays), drawn
// as PNGs into the streaming assets' "sprites" folder at build time.
#pragma once

#include <filesystem>

namespace content {

// False when a file cannot be written.
bool MakeUiSprites(const std::filesystem::path& sprites_dir);

}  // namespace content
