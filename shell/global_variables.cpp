/*
 * Turns a catalogue key value into its name in the JSON; a value outside the enum gives an empty
 * string.
 */
#include "shell/global_variables.h"

namespace sculptora {

std::string_view ApiKeyName(ApiKeys key) {
  switch (key) {
    case ApiKeys::user: return "user";
    case ApiKeys::accessoryModels: return "accessoryModels";
    case ApiKeys::environmentModels: return "environmentModels";
    case ApiKeys::personModels: return "personModels";
  }
  return "";
}

}  // namespace sculptora
