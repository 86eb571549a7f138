#include "platform/crypto/digest.h"

#include <sodium.h>

#include "platform/crypto/sodium_library.h"

namespace platform {

std::string Sha256Hex(const void* data, size_t size) {
  CryptoLibraryReady();  // SHA-256 itself needs no start-up; the library's CPU checks do
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, static_cast<const unsigned char*>(data), size);
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof digest);
  for (unsigned char c : digest) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

}  // namespace platform
