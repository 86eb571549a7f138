// FetchRace: brings a race that the race library does not hold yet — its
// avatar package through the avatar component's package loader, with the
// progress on the scene loader's download overlay — and puts it in the
// library. A frame task for the caller to start on one of its components:
// it ends with `done(true, "")` once the race is in the library, or
// `done(false, why)`; killed with its owner, it hides the overlay.
#pragma once

#include <functional>
#include <string>

#include "platform/core/object.h"
#include "platform/core/task.h"

namespace platform {
class RaceLibrary;
}

namespace sculptora {

using RaceFetched = std::function<void(bool fetched, const std::string& why)>;

// True when the library holds `race` now or can take it from the packages
// already loaded (the app's own among them).
bool RaceAtHand(platform::RaceLibrary& library, const std::string& race);

platform::Task FetchRace(platform::WeakRef<platform::RaceLibrary> library, std::string race,
                         RaceFetched done);

}  // namespace sculptora
