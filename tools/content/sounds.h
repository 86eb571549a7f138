// The app's own sounds (the mini-game's hop, fall and diamond, and its
// music), synthesised and written as OGG Vorbis at build time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace content {

// Mono samples in -1 ... 1 to OGG Vorbis bytes; empty on failure.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& samples, int rate);
// False when a file cannot be written.
bool MakeSounds(const std::filesystem::path& sounds_dir);

}  // namespace content
