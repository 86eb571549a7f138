/*
 * Adds the "shares" command, which takes the pending requests from the share sheet and returns
 * them. The handler keeps a reference to the engine, which must outlive it.
 */
#include "platform/driver/media_commands.h"

#include "platform/engine/engine.h"
#include "platform/driver/ui_driver.h"
#include "platform/media/media_services.h"

namespace platform {

void AddMediaCommands(UiDriver& driver, Engine& engine) {
  driver.AddCommand("shares", [&engine](const UiDriver::Json&) {
    UiDriver::Json shares = UiDriver::Json::array();
    for (const ShareRequest& r : engine.media().shareSheet().TakeRequests())
      shares.push_back({{"path", r.path}, {"type", r.type}});
    return UiDriver::Json{{"shares", shares}};
  });
}

}  // namespace platform
