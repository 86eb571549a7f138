// UI driver command lines against the app's own scenes: any bytes get one
// answer per line, never a crash or a hang. Time runs in steps of a second
// so that the longest waits stay short here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "app/app.h"
#include "platform/engine/engine.h"
#include "platform/driver/ui_driver.h"
#include "scenes/scenes.h"
#include "shell/scene_names.h"

namespace {

std::unique_ptr<platform::Engine> MakeEngine() {
  platform::EngineOptions options;
  options.data_dir = std::filesystem::temp_directory_path() / "sculptora-fuzz-driver";
  options.streaming_assets_dir = options.data_dir / "streaming";
  options.log_to_stderr = false;
  // Nowhere to connect to: sign-ins fail at once.
  options.settings.Set("shop.base_url", "http://127.0.0.1:9");
  options.settings.Set("devices.port", "9");
  auto engine = std::make_unique<platform::Engine>(std::move(options));
  sculptora::ConfigurePreferences(*engine);
  sculptora::scenes::RegisterScenes(*engine);
  engine->time().set_virtualStep(1.0);
  engine->scenes().LoadSceneNow(std::string(sculptora::scene_names::kStartScene));
  return engine;
}

// At most this many command lines of an input are run.
constexpr int kMaxLines = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<platform::Engine> engine = MakeEngine();
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t end = 0;
  for (int lines = 0; lines < kMaxLines && end != std::string::npos; ++lines) {
    end = text.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  if (end != std::string::npos) text.resize(end);

  {
    platform::UiDriver driver(*engine);
    // No files written wherever an input points.
    driver.AddCommand("screenshot", [](const platform::UiDriver::Json&) -> platform::UiDriver::Json {
      throw platform::DriverError{"no screenshots while fuzzing"};
    });
    std::istringstream in(text);
    std::ostringstream out;
    driver.Run(in, out);
    std::string answers = out.str();
    if (!answers.empty() && answers.back() != '\n') std::abort();
  }
  // The Back key in the menu ends the app: the next input gets a new one.
  if (engine->quitRequested()) {
    engine.reset();
    engine = MakeEngine();
  }
  return 0;
}
