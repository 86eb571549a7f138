// Stored tokens: any text gives a cookie without line breaks, or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "account/api_controller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string cookie =
      sculptora::APIController::PrepareCookies(std::string(reinterpret_cast<const char*>(data), size));
  if (cookie.find_first_of("\r\n") != std::string::npos) std::abort();
  return 0;
}
