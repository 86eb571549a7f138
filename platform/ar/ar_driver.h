// The UI driver's AR commands (see docs/ui-driver.md):
//   ar        the AR tracking component's state: feed, error, started,
//             tracker, camera pose, anchors, targets with status and pose
//   ar_event  a result injected where recognised results enter: the start,
//             a target's status with its pose, a floor hit (or a miss), a
//             camera pose, or a start error
#pragma once

namespace platform {
class Engine;
class UiDriver;
}  // namespace platform

namespace platform::ar {

void AddArCommands(UiDriver& driver, Engine& engine);

}  // namespace platform::ar
