/*
 * Maps the variants to libsodium's constants and converts both ways, sizing each buffer before the
 * call and trimming it afterwards.
 */
#include "platform/crypto/base64.h"

#include <sodium.h>

#include "platform/crypto/sodium_library.h"

namespace platform {

namespace {

int SodiumVariant(Base64Variant variant) {
  switch (variant) {
    case Base64Variant::kStandard: return sodium_base64_VARIANT_ORIGINAL;
    case Base64Variant::kStandardNoPadding: return sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    case Base64Variant::kUrlSafeNoPadding: return sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  }
  return sodium_base64_VARIANT_ORIGINAL;
}

}  // namespace

std::string Base64Encode(std::string_view bytes, Base64Variant variant) {
  const int v = SodiumVariant(variant);
  // The length counts a terminating NUL: 3 bytes need 5 characters here, and 4 remain after the
  // trim.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), v), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), v);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text, Base64Variant variant) {
  if (!CryptoLibraryReady()) return std::nullopt;
  // Room for 3 bytes per 4 characters, plus 3 for a rest: 7 unpadded characters get 6 bytes and
  // decode to 5.
  std::string decoded(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // With an end pointer given, libsodium may stop early at a foreign character and still succeed,
  // so the end is compared too.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                        text.data(), text.size(), nullptr, &length, &end,
                        SodiumVariant(variant)) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  decoded.resize(length);
  return decoded;
}

}  // namespace platform
