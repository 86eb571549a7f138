// The UI driver's "gameservices" command: what the game-services platform
// holds and shows — {"signedIn": true, "achievements": {"<id>": percent},
// "screen": null | "achievements" | "leaderboard"}.
#pragma once

namespace platform {
class Engine;
class UiDriver;
}  // namespace platform

namespace sculptora {

void AddGameServicesCommand(platform::UiDriver& driver, platform::Engine& engine);

}  // namespace sculptora
