/*
 * Calls every Update in list order, with no null or enabled check.
 */
#include "bare_loop.h"

namespace bench {

void CallUpdates(const std::vector<platform::Component*>& components) {
  for (platform::Component* c : components) c->Update();
}

}  // namespace bench
