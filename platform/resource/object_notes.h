// ObjectNotes: short texts an object carries for the code that reads it
// (an avatar race's editing declaration, say), by key. Asset packages keep
// them on their node, so a template copied out of a package has them too.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/component.h"

namespace platform {

class ObjectNotes : public ComponentBase<ObjectNotes> {
 public:
  std::map<std::string, std::string, std::less<>> notes;

  std::optional<std::string_view> Find(std::string_view key) const {
    auto it = notes.find(key);
    if (it == notes.end()) return std::nullopt;
    return std::string_view(it->second);
  }
};

}  // namespace platform
