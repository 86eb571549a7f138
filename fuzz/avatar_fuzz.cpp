// Avatar recipes and the avatar package list: any bytes are read whole or
// refused with a reason; a recipe that is read writes back to text that
// reads as the same recipe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/avatar/avatar_recipe.h"
#include "platform/avatar/package_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (auto recipe = platform::AvatarRecipe::Parse(text, error)) {
    if (!platform::IsPlainName(recipe->race)) std::abort();
    std::string again_error;
    auto again = platform::AvatarRecipe::Parse(recipe->ToText(), again_error);
    if (!again || !(*again == *recipe)) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  error.clear();
  if (auto index = platform::AvatarPackageIndex::Parse(text, error)) {
    for (const auto& [name, entry] : index->entries()) {
      if (!platform::IsPackageName(name) || entry.bytes == 0) std::abort();
      std::string why;
      if (auto order = index->Closure(name, why); order && order->back() != name) std::abort();
    }
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
