// Small text helpers shared by name lookups.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `s` with A–Z turned to a–z; other bytes (UTF-8 included) stay as they are,
// whatever the C locale says.
inline std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace platform
