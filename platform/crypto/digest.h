// Digests of bytes, on libsodium.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// SHA-256 in lower-case hex (64 characters).
std::string Sha256Hex(const void* data, size_t size);

}  // namespace platform
