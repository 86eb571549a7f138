// Driver commands for journeys that wait on the network. On the virtual
// clock frames cost no real time, so a download would not move between
// them; "until" lets real time pass for the network between frames until
// the screen shows what the user waits for (see docs/ui-driver.md).
#pragma once

namespace platform {
class Engine;
class UiDriver;
}  // namespace platform

namespace sculptora {

void AddWaitCommands(platform::UiDriver& driver, platform::Engine& engine);

}  // namespace sculptora
