// The reference for the engine's update loop: a plain loop of virtual calls,
// in its own file so that the compiler sees no concrete component type and
// makes real virtual calls, as the engine does.
#pragma once

#include <vector>

#include "platform/core/component.h"

namespace bench {
void CallUpdates(const std::vector<platform::Component*>& components);
}
