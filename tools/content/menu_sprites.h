// The pictures of the main menu and the viewer: icons (white line drawings
// on transparent ground), round and pill-shaped button faces, cards,
// sheets, side panels and the preview placeholders, each drawn at the
// aspect of the element that shows it.
#pragma once

#include <filesystem>

namespace content {

// False when a file cannot be written.
bool MakeMenuSprites(const std::filesystem::path& sprites_dir);

}  // namespace content
