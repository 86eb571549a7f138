/*
 * Keeps one device key in memory, loaded from a file or newly made, and seals and opens values
 * with it. The constructor sets ready_ only when the key was read whole or has been written to
 * disk, so values are not sealed under a key that would be lost at exit. Seal does not test this
 * itself, so callers check ready() first.
 */
#include "platform/crypto/secret_box.h"

#include <sodium.h>
#include <sys/stat.h>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/crypto/sodium_library.h"

namespace platform {

namespace {
constexpr size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
}  // namespace

SecretBox::SecretBox(std::filesystem::path key_file, Logger& log) {
  if (!CryptoLibraryReady()) {
    log.Error("Preferences: the crypto library failed to start; secret values cannot be stored");
    return;
  }
  auto existing = ReadFileBytes(key_file);
  if (existing && existing->size() == kKeySize) {
    key_ = std::move(*existing);
    ::chmod(key_file.c_str(), 0600);
    ready_ = true;
    return;
  }
  if (existing) {
    log.Warning("Preferences: the device key file " + key_file.string() +
                " is damaged; a new key is made and earlier secret values read as absent");
    // A failed rename is ignored, and the new key is still written to the original path.
    std::error_code ec;
    std::filesystem::rename(key_file, std::filesystem::path(key_file) += ".damaged", ec);
  }
  key_.resize(kKeySize);
  crypto_aead_xchacha20poly1305_ietf_keygen(key_.data());
  // WriteFileAtomically creates the file with mode 0600.
  if (!WriteFileAtomically(key_file, key_.data(), key_.size())) {
    log.Error("Preferences: cannot write the device key file " + key_file.string());
    sodium_memzero(key_.data(), key_.size());
    key_.clear();
    return;
  }
  ready_ = true;
}

SecretBox::~SecretBox() {
  // sodium_memzero is used because a plain memset before the memory is freed may be optimised
  // away.
  if (!key_.empty()) sodium_memzero(key_.data(), key_.size());
}

std::vector<uint8_t> SecretBox::Seal(std::string_view plain, std::string_view associated) const {
  // The layout is a 24-byte nonce, the ciphertext and a 16-byte tag, so 10 bytes of text seal to
  // 50.
  std::vector<uint8_t> out(kNonceSize + plain.size() + kTagSize);
  randombytes_buf(out.data(), kNonceSize);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      out.data() + kNonceSize, &written, reinterpret_cast<const unsigned char*>(plain.data()),
      plain.size(), reinterpret_cast<const unsigned char*>(associated.data()), associated.size(),
      nullptr, out.data(), key_.data());
  out.resize(kNonceSize + written);
  return out;
}

std::optional<std::string> SecretBox::Open(const std::vector<uint8_t>& sealed,
                                           std::string_view associated) const {
  // The size test also keeps the subtraction below from wrapping around.
  if (!ready_ || sealed.size() < kNonceSize + kTagSize) return std::nullopt;
  std::string plain(sealed.size() - kNonceSize - kTagSize, '\0');
  unsigned long long written = 0;
  // Fails when the key, the nonce, the associated data or a sealed byte differs from what was used
  // to seal.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &written, nullptr,
          sealed.data() + kNonceSize, sealed.size() - kNonceSize,
          reinterpret_cast<const unsigned char*>(associated.data()), associated.size(),
          sealed.data(), key_.data()) != 0)
    return std::nullopt;
  plain.resize(written);
  return plain;
}

}  // namespace platform
