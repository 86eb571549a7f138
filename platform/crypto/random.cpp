/*
 * Fills a buffer from libsodium's generator, once the library has started.
 */
#include "platform/crypto/random.h"

#include <sodium.h>

#include "platform/crypto/sodium_library.h"

namespace platform {

bool FillRandom(void* out, size_t size) {
  if (!CryptoLibraryReady()) return false;
  randombytes_buf(out, size);
  return true;
}

}  // namespace platform
