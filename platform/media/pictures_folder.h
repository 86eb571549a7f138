// Where the gallery's albums live on the desktop: the pictures folder.
// The setting "gallery.pictures_dir" wins; else XDG_PICTURES_DIR from
// user-dirs.dirs (in $XDG_CONFIG_HOME, else ~/.config), read as data — a
// quoted "$HOME/…" or absolute path, nothing expanded, no shell; else
// ~/Pictures.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Settings;

// The value of XDG_PICTURES_DIR in the text of a user-dirs.dirs file, with
// "$HOME" replaced by `home`; nullopt when the line is missing, malformed
// or relative. A later valid line wins, as with the xdg tools.
std::optional<std::filesystem::path> ParseUserDirsPictures(std::string_view text,
                                                           const std::filesystem::path& home);

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
std::optional<std::string> ProcessEnvironment(const char* name);

struct PicturesFolderChoice {
  std::filesystem::path folder;
  std::string source;   // "setting", "user-dirs.dirs" or "default"
  std::string warning;  // why a setting was not used
};
PicturesFolderChoice ChoosePicturesFolder(const Settings& settings,
                                          const EnvironmentLookup& env = ProcessEnvironment);

}  // namespace platform
