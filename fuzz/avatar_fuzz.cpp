// Avatar recipes, the avatar package list and a race's editing declaration:
// any bytes are read whole or refused with a reason; a recipe that is read
// writes back to text that reads as the same recipe; a declaration that is
// read holds only plain names, finite numbers and colours in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/avatar/avatar_recipe.h"
#include "platform/avatar/package_index.h"
#include "platform/avatar/race_editing.h"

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
  error.clear();
  if (auto editing = platform::RaceEditing::Parse(text, error)) {
    auto finite = [](platform::Vec3 v) {
      return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    for (const auto& shape : editing->shapes) {
      if (!platform::IsPlainName(shape.name) ||
          !(shape.defaultValue >= 0 && shape.defaultValue <= 1))
        std::abort();
      for (const auto& e : shape.effects)
        if (!finite(e.atZero) || !finite(e.atOne) || e.path.find("..") != std::string::npos)
          std::abort();
    }
    for (const auto& slot : editing->colours) {
      if (!platform::IsPlainName(slot.name) || slot.palette.empty()) std::abort();
      for (const auto& c : slot.palette)
        if (!(c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1 && c.a >= 0 &&
              c.a <= 1))
          std::abort();
    }
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
