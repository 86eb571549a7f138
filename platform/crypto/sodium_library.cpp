/*
 * Runs sodium_init once, in a static local, and keeps the result.
 */
#include "platform/crypto/sodium_library.h"

#include <sodium.h>

namespace platform {

bool CryptoLibraryReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace platform
