// SecretBox: authenticated encryption of secret preference values with
// XChaCha20-Poly1305 under a per-device key. Every seal uses a fresh random
// nonce; the associated data (the preference key's name) binds a ciphertext
// to its key, so values cannot be swapped between keys. On libsodium, as
// the other files of platform/crypto.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Logger;

class SecretBox {
 public:
  // Loads the device key from `key_file`, creating it (mode 0600) when it is
  // missing or unusable.
  SecretBox(std::filesystem::path key_file, Logger& log);
  ~SecretBox();
  SecretBox(const SecretBox&) = delete;
  SecretBox& operator=(const SecretBox&) = delete;

  bool ready() const { return ready_; }
  // nonce || ciphertext+tag.
  std::vector<uint8_t> Seal(std::string_view plain, std::string_view associated) const;
  std::optional<std::string> Open(const std::vector<uint8_t>& sealed,
                                  std::string_view associated) const;

 private:
  std::vector<uint8_t> key_;
  bool ready_ = false;
};

}  // namespace platform
