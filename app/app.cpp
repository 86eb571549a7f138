#include "app/app.h"


#include <fstream>
#include <iostream>

#include "platform/core/engine.h"
#include "platform/driver/ui_driver.h"
#include "scenes/scenes.h"
#include "shell/preference_keys.h"
#include "shell/scene_names.h"

namespace sculptora {

namespace {

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace

void ConfigurePreferences(platform::Engine& engine) {
  for (const auto& key : PreferenceKeyTable())
    if (key.secret) engine.preferences().MarkSecret(std::string(key.key));
}

std::unique_ptr<platform::Engine> CreateApp(const AppOptions& options, std::string& error) {
  platform::EngineOptions engine_options;
  if (options.settings_file) {
    if (auto e = engine_options.settings.LoadFile(*options.settings_file)) {
      error = *e;
      return nullptr;
    }
  }
  for (const auto& assignment : options.assignments)
    engine_options.settings.SetFromAssignment(assignment);
  engine_options.data_dir = options.data_dir;
  engine_options.streaming_assets_dir = engine_options.settings.Get(
      "app.streaming_assets", (ExecutableDir() / "streaming_assets").string());
  engine_options.clock =
      options.headless ? platform::FrameClock::Mode::kVirtual : platform::FrameClock::Mode::kReal;

  auto engine = std::make_unique<platform::Engine>(std::move(engine_options));
  ConfigurePreferences(*engine);
  scenes::RegisterScenes(*engine);
  return engine;
}

int RunApp(platform::Engine& engine, const AppOptions& options) {
  engine.log().Info(std::string("Sculptora starting") + (options.headless ? " (headless)" : "") +
                    ", data folder " + engine.data().root().string());
  engine.scenes().LoadSceneNow(std::string(scene_names::kStartScene));
  if (options.drive) {
    platform::UiDriver driver(engine);
    if (*options.drive == "-") {
      driver.Run(std::cin, std::cout);
    } else {
      std::ifstream commands(*options.drive);
      if (!commands) {
        engine.log().Error("Cannot read the driver commands in " + *options.drive);
        return 1;
      }
      driver.Run(commands, std::cout);
    }
  } else if (options.run_for) {
    engine.RunFor(*options.run_for);
  } else {
    while (!engine.quitRequested()) {
      engine.time().WaitForNextFrame();
      engine.Step();
    }
  }
  engine.log().Info("Sculptora stopping in scene \"" + engine.scenes().activeSceneName() + "\"");
  engine.Shutdown();
  return 0;
}

}  // namespace sculptora
