// Devices-list answers: any bytes are read as a list of names or refused,
// never a crash, and deep nesting is never built.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "account/supported_devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sculptora::ResponseData list;
  std::string error;
  bool read = sculptora::ReadResponseData(
      std::string_view(reinterpret_cast<const char*>(data), size), list, error);
  if (!read && error.empty()) std::abort();  // a refusal always says why
  return 0;
}
