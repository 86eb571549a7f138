// Base64, on libsodium (the one adapter of the crypto library, with
// digest.h, random.h and secret_box.h): encoding, and strict decoding that
// takes the whole text or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class Base64Variant {
  kStandard,           // A-Z a-z 0-9 + /, padded with '='
  kStandardNoPadding,  // the same alphabet, no '='
  kUrlSafeNoPadding,   // A-Z a-z 0-9 - _, no '='
};

std::string Base64Encode(std::string_view bytes, Base64Variant variant = Base64Variant::kStandard);
// The bytes, or nothing when any part of `text` is not Base64 of the variant.
std::optional<std::string> Base64Decode(std::string_view text,
                                        Base64Variant variant = Base64Variant::kStandard);

}  // namespace platform
