// Catalogue answers: any bytes are read whole or refused, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "account/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sculptora::Catalogue catalogue;
  std::string error;
  sculptora::ParseCatalogueText(std::string(reinterpret_cast<const char*>(data), size), catalogue, error);
  return 0;
}
