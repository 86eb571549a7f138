// Names of the buttons made from catalogue entries ("Figure anna",
// "Environment meadow"), so that the driver and tests find them by path. A
// path separator in a catalogue name is not taken for one.
#pragma once

#include <string>
#include <string_view>

namespace sculptora {

inline std::string CatalogueButtonName(std::string_view kind, std::string_view entry) {
  std::string name(kind);
  name += ' ';
  for (char c : entry) name += c == '/' ? '_' : c;
  return name;
}

}  // namespace sculptora
