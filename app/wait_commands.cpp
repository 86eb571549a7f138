/*
 * Adds the "until" command, which steps the engine and polls the web client until the object at a
 * path is shown, or hidden when "active" is false. It answers with the number of frames stepped
 * and the active scene, or raises a DriverError once the real-time limit passes or the app is
 * asked to quit.
 */
#include "app/wait_commands.h"

#include <chrono>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/driver/ui_driver.h"
#include "platform/net/web_client.h"

namespace sculptora {

using platform::DriverError;
using platform::UiDriver;

void AddWaitCommands(UiDriver& driver, platform::Engine& engine) {
  // {"cmd": "until", "path": …, "active": true|false, "seconds": 30}
  driver.AddCommand("until", [&driver, &engine](const UiDriver::Json& r) {
    if (!r.contains("path") || !r["path"].is_string()) throw DriverError{"\"path\" must be a text"};
    const std::string path = r["path"];
    bool active = true;
    if (r.contains("active")) {
      if (!r["active"].is_boolean()) throw DriverError{"\"active\" must be true or false"};
      active = r["active"];
    }
    double seconds = 30;
    if (r.contains("seconds")) {
      if (!r["seconds"].is_number() || !std::isfinite(r["seconds"].get<double>()) || r["seconds"] < 0 ||
          r["seconds"] > 600)
        throw DriverError{"\"seconds\" must be a number from 0 to 600"};
      seconds = r["seconds"];
    }
    // The path is looked up anew on every check, since the frames between can create or destroy
    // the object. A missing object counts as hidden, so waiting with "active" false also ends when
    // it is destroyed.
    auto holds = [&] {
      platform::GameObject* o = driver.FindByPath(path);
      return active ? o && o->activeInHierarchy() : !o || !o->activeInHierarchy();
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int frames = 0;
    // A condition that already holds returns at once with 0 frames, even with a limit of 0.
    while (!holds()) {
      if (std::chrono::steady_clock::now() > end || engine.quitRequested())
        throw DriverError{"\"" + path + "\" was not " + (active ? "shown" : "hidden") + " within " +
                          std::to_string(static_cast<int>(seconds)) + " seconds"};
      engine.Step();
      engine.web().Poll(2);
      ++frames;
    }
    return UiDriver::Json{{"frames", frames}, {"scene", engine.scenes().activeSceneName()}};
  });
}

}  // namespace sculptora
