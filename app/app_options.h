// Command-line options of the sculptora executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sculptora {

// Exit statuses of the sculptora executable.
enum ExitStatus {
  kExitOk = 0,
  kExitFailure = 1,          // the settings, the display or the driver's file failed
  kExitUsage = 2,            // the command line is wrong
  kExitDataFolderInUse = 3,  // another run of the app holds the data folder
};

struct AppOptions {
  bool headless = false;
  std::optional<double> run_for;  // seconds of (virtual or real) time
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> settings_file;
  std::vector<std::string> assignments;  // --set NAME=VALUE, in order
  std::optional<std::string> drive;      // UI driver commands: a file, or "-" for stdin
  std::optional<std::string> screenshot;  // a PNG of the screen, taken after `after` seconds
  double after = 3;
  bool show_help = false;
  // Opens the viewer for one typed link instead of the app's first scene.
  bool link_viewer = false;
};

// Parses argv; on error returns nullopt and fills `error`.
std::optional<AppOptions> ParseAppOptions(const std::vector<std::string>& args, std::string& error);
// $XDG_DATA_HOME/sculptora, or ~/.local/share/sculptora.
std::filesystem::path DefaultDataDir();
const char* AppUsage();

}  // namespace sculptora
