// The walking controls of "Menu" and "Viewer": a fixed stick at the lower
// left that the figure holder's walker (Player3DMovement) finds, and an
// invisible floor under the figure's place, so that the walker's body,
// dynamic from its first 1.5 s on, does not fall where no environment is.
#pragma once

#include <functional>

#include "platform/engine/engine.h"

namespace sculptora::scenes {

// The stick's object ("WalkControls") under `canvas`, its centre `centre`
// reference pixels from the canvas's lower-left corner, shown or not.
platform::GameObject* BuildWalkControls(platform::Engine& engine, platform::GameObject* canvas,
                                        platform::Vec2 centre, bool shown);
// A wide static floor ("InvisibleFloor") whose top is at `top` (world); it
// steps aside while `environment_shown` says an environment is shown.
platform::GameObject* BuildInvisibleFloor(platform::Engine& engine, platform::Vec3 top,
                                          std::function<bool()> environment_shown = {});

}  // namespace sculptora::scenes
