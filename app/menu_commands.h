// Driver commands for the main menu and the viewer: what they show (the
// catalogue's buttons with their titles and whether their pictures are
// there, the user, the panels, the environment), and "until_idle", which
// lets real time pass for the network between frames until nothing is on
// its way any more (see docs/ui-driver.md).
#pragma once

namespace platform {
class Engine;
class UiDriver;
}  // namespace platform

namespace sculptora {

void AddMenuCommands(platform::UiDriver& driver, platform::Engine& engine);

}  // namespace sculptora
