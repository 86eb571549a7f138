// The readable name of an object's type, for log lines and the UI driver.
#pragma once

#include <string>
#include <typeinfo>

namespace platform {

// "sculptora::MainMenuUI", demangled; the raw name when it cannot be.
std::string TypeName(const std::type_info& type);
// The same without namespaces: "MainMenuUI".
std::string ShortTypeName(const std::type_info& type);

}  // namespace platform
