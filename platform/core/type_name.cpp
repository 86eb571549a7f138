/*
 * Turns a type's mangled name into a readable one with the C++ ABI's demangler.
 */
#include "platform/core/type_name.h"

#include <cxxabi.h>

#include <cstdlib>

namespace platform {

std::string TypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  // The demangler allocates its result with malloc, so free releases it; null is fine.
  std::free(demangled);
  return name;
}

std::string ShortTypeName(const std::type_info& type) {
  std::string name = TypeName(type);
  auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace platform
