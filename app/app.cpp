/*
 * Builds the engine from the options, gives it something to draw on and drives its frame loop.
 * CreateApp settles the settings and registers the scenes, AttachDisplay adds a window or an
 * off-screen renderer, and RunApp loads the first scene and then follows driver commands, a timed
 * screenshot, a time limit or a quit request. CreateApp comes first, because the other two work on
 * its engine and RunApp loads scenes by name.
 */
#include "app/app.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "app/menu_commands.h"
#include "app/wait_commands.h"
#include "capture/recorder.h"
#include "gameservices/game_services_command.h"
#include "minigame/util.h"
#include "platform/driver/media_commands.h"
#include "platform/ar/ar_driver.h"
#include "platform/driver/ui_driver.h"
#include "platform/engine/engine.h"
#include "platform/engine/picture_renderer.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/screenshot.h"
#include "platform/driver/web_view_commands.h"
#include "platform/webview/web_view_system.h"
#include "platform/window/sdl_window.h"
#include "scenes/scenes.h"
#include "shell/preference_keys.h"
#include "shell/scene_names.h"

namespace sculptora {

namespace {

// Resolves the Linux link to the running binary, so the default assets folder is found beside the
// program whatever directory it was started from. The current directory is used only when the link
// cannot be read.
std::filesystem::path ExecutableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

// A headless run gets pixels only when it takes pictures.
bool AttachOffscreenRenderer(platform::Engine& engine) { return platform::EnsurePictureRenderer(engine); }

// Sizes below 64 are raised to 64 before the orientation is applied. In landscape, 540 x 960
// becomes 960 x 540, while a size that is already wide stays as it is. Only the exact text "false"
// turns vsync off.
platform::WindowOptions WindowOptionsOf(const platform::Settings& settings) {
  platform::WindowOptions w;
  w.width = std::max(64, settings.GetInt("window.width", w.width));
  w.height = std::max(64, settings.GetInt("window.height", w.height));
  w.vsync = settings.Get("window.vsync", "true") != "false";
  // Landscape turns the phone-shaped window on its side.
  if (settings.Get("window.orientation", "portrait") == "landscape" && w.width < w.height)
    std::swap(w.width, w.height);
  return w;
}

}  // namespace

bool AttachDisplay(platform::Engine& engine, const AppOptions& options, std::string& error) {
  if (options.headless) {
    // Without --screenshot a headless run gets no renderer at this point; the driver's screenshot
    // command attaches one when it is used.
    if (options.screenshot && !AttachOffscreenRenderer(engine)) {
      error = "the screenshot needs off-screen rendering, which this machine does not offer";
      return false;
    }
    return true;
  }
  auto window = platform::SdlWindow::Open(WindowOptionsOf(engine.settings()), error);
  if (!window) {
    error += " (--headless runs without a window)";
    return false;
  }
  // Taken before the window is moved into the renderer, because the frame hook and the placement
  // callback below still need to reach it.
  platform::SdlWindow* events = window.get();
  auto renderer = platform::GlRenderer::Create(std::move(window), engine, error);
  if (!renderer) return false;
  engine.SetRenderer(std::move(renderer));
  // The renderer owns the window; its hook goes before the engine does.
  engine.AddFrameHook(platform::FrameStage::kInput, [&engine, events] { events->PumpEvents(engine); });
  events->PumpEvents(engine);  // the screen's size before the first scene
  // Desktop web views are kept over the window.
  platform::WebViewHostWindow host;
  host.x11_window = events->x11Window();
  // A callback rather than fixed numbers, so the position and scale are read from the window at
  // the time of asking and follow it when it moves.
  host.placement = [events] {
    platform::WebViewHostWindow::Placement p;
    events->ClientArea(p.x, p.y, p.points_per_pixel);
    return p;
  };
  engine.webViews().SetHostWindow(std::move(host));
  return true;
}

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
  // Applied after the file, so --set overrides a value loaded from it. The assets folder is looked
  // up after both, which lets either of them change it.
  for (const auto& assignment : options.assignments)
    engine_options.settings.SetFromAssignment(assignment);
  engine_options.data_dir = options.data_dir;
  engine_options.streaming_assets_dir = engine_options.settings.Get(
      "app.streaming_assets", (ExecutableDir() / "streaming_assets").string());
  engine_options.clock =
      options.headless ? platform::FrameClock::Mode::kVirtual : platform::FrameClock::Mode::kReal;

  auto engine = std::make_unique<platform::Engine>(std::move(engine_options));
  ConfigurePreferences(*engine);
  // Once per launch: the same seed and input give the same game.
  Util::SeedFromSettings(engine->settings(), engine->log());
  scenes::RegisterScenes(*engine);
  Recorder::CleanUpAfterEarlierRuns(*engine);
  return engine;
}

// Runs the frame loop until `seconds` after start-up.
void RunUntil(platform::Engine& engine, double seconds) {
  // The time counts from start-up, not from this call: with 3 seconds asked for and 0.5 already
  // gone, the loop runs for 2.5. A moment already past gives 0 rather than a negative duration.
  engine.RunFor(std::max(0.0, seconds - engine.time().realtimeSinceStartup()));
}

int RunApp(platform::Engine& engine, const AppOptions& options) {
  engine.log().Info(std::string("Sculptora starting") + (options.headless ? " (headless)" : "") +
                    ", data folder " + engine.data().root().string());
  engine.scenes().LoadSceneNow(options.link_viewer ? std::string(scenes::kLinkViewerScene)
                                                   : std::string(scene_names::kStartScene));
  // The branches are tried in order, so --drive takes precedence: the run ends when the driver
  // returns, and --run-for, --after and the screenshot file are not consulted.
  if (options.drive) {
    platform::UiDriver driver(engine);
    AddWaitCommands(driver, engine);
    platform::AddMediaCommands(driver, engine);
    platform::ar::AddArCommands(driver, engine);
    AddGameServicesCommand(driver, engine);
    AddMenuCommands(driver, engine);
    platform::AddWebViewCommands(driver, engine);
    if (options.headless) {
      driver.AddCommand("screenshot", [&engine](const platform::UiDriver::Json& r) {
        if (!r.contains("path") || !r["path"].is_string())
          throw platform::DriverError{"\"path\" must be a text"};
        // Needed at each command because a headless run started without --screenshot has no
        // renderer until now.
        AttachOffscreenRenderer(engine);
        const std::string path = r["path"];
        if (auto e = platform::WriteScreenshotPng(engine, path)) throw platform::DriverError{*e};
        return platform::UiDriver::Json{{"path", path}};
      });
    }
    if (*options.drive == "-") {
      driver.Run(std::cin, std::cout);
    } else {
      std::ifstream commands(*options.drive);
      if (!commands) {
        engine.log().Error("Cannot read the driver commands in " + *options.drive);
        return kExitFailure;
      }
      driver.Run(commands, std::cout);
    }
  } else if (options.screenshot) {
    RunUntil(engine, options.after);
    // A picture that cannot be written ends the run with the failure code and skips any time left
    // from --run-for.
    if (auto e = platform::WriteScreenshotPng(engine, *options.screenshot)) {
      engine.log().Error("No screenshot: " + *e);
      engine.Shutdown();
      return kExitFailure;
    }
    engine.log().Info("Screenshot written to " + *options.screenshot);
    // Both times count from start-up, so --after 3 with --run-for 10 takes the picture at 3 and
    // stops at 10, not 13. A --run-for of 3 or less adds nothing.
    if (options.run_for && *options.run_for > options.after)
      RunUntil(engine, *options.run_for);
  } else if (options.run_for) {
    RunUntil(engine, *options.run_for);
  } else {
    // With no other end condition only a quit request stops the loop, and that holds for a
    // headless run too.
    while (!engine.quitRequested()) {
      engine.time().WaitForNextFrame();
      engine.Step();
    }
  }
  engine.log().Info("Sculptora stopping in scene \"" + engine.scenes().activeSceneName() + "\"");
  engine.Shutdown();
  return kExitOk;
}

}  // namespace sculptora
