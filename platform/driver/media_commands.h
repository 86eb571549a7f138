// The UI driver's commands of the media services (see docs/ui-driver.md):
//   shares   the share requests since the last call (headless runs):
//            {"shares": [{"path", "type"}]}
#pragma once

namespace platform {

class Engine;
class UiDriver;

void AddMediaCommands(UiDriver& driver, Engine& engine);

}  // namespace platform
