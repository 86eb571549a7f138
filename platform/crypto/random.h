// Random bytes from the system's secure source, on libsodium.
#pragma once

#include <cstddef>

namespace platform {

// False when the crypto library cannot start; `out` is then left alone.
bool FillRandom(void* out, size_t size);

}  // namespace platform
