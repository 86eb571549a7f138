// The crypto library's start-up, shared by the files of this folder.
#pragma once

namespace platform {

// Starts libsodium once; false when it cannot start (no secure random
// source). Safe to call from any thread, any number of times.
bool CryptoLibraryReady();

}  // namespace platform
