// Shared constants: animation triggers, preference key names, credential
// keys and the catalogue's top-level keys.
#pragma once

#include <string_view>

namespace sculptora {

struct GlobalVariables {
  static constexpr std::string_view IdleAnimationTrigger = "Idle";
  static constexpr std::string_view DanceTrigger = "Dance";
  static constexpr std::string_view JumpTrigger = "Jump";
  static constexpr std::string_view DieTrigger = "Die";
  static constexpr std::string_view LastEnviromentPath = "LastEnviromentPath";
  static constexpr std::string_view LastEnviromentName = "LastEnviromentName";
  static constexpr std::string_view LastModelPath = "LastModelPath";
  static constexpr std::string_view LastModelName = "LastModelName";
  static constexpr std::string_view LastModelIsAvo = "LastModelIsAvo";
  static constexpr std::string_view TotalGameTime = "TotalGameTime";
};

struct CredentialKeys {
  static constexpr std::string_view LOGIN = "login";
  static constexpr std::string_view PASSWORD = "password";
  static constexpr std::string_view TOKEN = "token";
};

// Each value's name is a top-level key of the catalogue JSON.
enum class ApiKeys { user = 0, accessoryModels = 1, environmentModels = 2, personModels = 3 };

std::string_view ApiKeyName(ApiKeys key);

}  // namespace sculptora
