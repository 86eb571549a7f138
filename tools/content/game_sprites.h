// The mini-game's and the game services' UI pictures: bands, the game-over
// card, round buttons with their icons, the play button, the hint, the
// diamond, and the panels, rows and medals of the achievements screens.
#pragma once

#include <filesystem>

namespace content {

// False when a file cannot be written.
bool MakeGameSprites(const std::filesystem::path& sprites_dir);

}  // namespace content
