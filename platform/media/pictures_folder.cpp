/*
 * Tries the sources in turn and returns at the first usable one; a rejected setting does not stop
 * the search, but leaves a warning that travels with the later result. The home directory is found
 * once and serves the config path, the $HOME replacement and the default. Parsing works on text
 * alone, apart from the file reading, and no folder is created or checked for existence here.
 */
#include "platform/media/pictures_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/settings.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The text between double quotes, with \" and \\ unescaped; nullopt when
// the quotes are not whole or something follows them.
std::optional<std::string> Unquote(std::string_view value) {
  if (value.size() < 2 || value.front() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i < value.size(); ++i) {
    char c = value[i];
    // A backslash takes the next character as it is, so \" does not end the value: "a\"b" gives
    // a"b. A backslash at the very end is kept as text, and the missing closing quote then fails
    // the whole value.
    if (c == '\\' && i + 1 < value.size()) {
      out.push_back(value[++i]);
    } else if (c == '"') {
      if (!Trim(value.substr(i + 1)).empty()) return std::nullopt;
      return out;
    } else {
      out.push_back(c);
    }
  }
  return std::nullopt;
}

std::optional<fs::path> HomeDirectory(const EnvironmentLookup& env) {
  // An empty or relative HOME is passed over for the password database, whose record sits in
  // static storage and is copied into a path at once.
  if (auto home = env("HOME"); home && !home->empty() && fs::path(*home).is_absolute()) return fs::path(*home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> ParseUserDirsPictures(std::string_view text, const fs::path& home) {
  std::optional<fs::path> found;
  std::istringstream lines{std::string(text)};
  std::string raw;
  while (std::getline(lines, raw)) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || Trim(line.substr(0, eq)) != "XDG_PICTURES_DIR") continue;
    auto value = Unquote(Trim(line.substr(eq + 1)));
    if (!value || value->empty()) continue;
    constexpr std::string_view kHome = "$HOME";
    if (value->starts_with(kHome)) {
      // The leading slashes must go, because joining an absolute path would replace `home`: with
      // home /home/me, "$HOME/Pictures" leaves "/Pictures", then "Pictures", and gives
      // /home/me/Pictures.
      std::string_view rest = std::string_view(*value).substr(kHome.size());
      if (!rest.empty() && rest.front() != '/') continue;  // "$HOMEX" is no home
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      found = (home / rest).lexically_normal();
    } else if (value->front() == '/') {
      found = fs::path(*value).lexically_normal();
    }
    // Anything else (relative, other variables) is not a place to write to.
  }
  return found;
}

std::optional<std::string> ProcessEnvironment(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

PicturesFolderChoice ChoosePicturesFolder(const Settings& settings, const EnvironmentLookup& env) {
  std::string configured = settings.Get("gallery.pictures_dir");
  if (!configured.empty() && fs::path(configured).is_absolute())
    return {fs::path(configured).lexically_normal(), "setting", {}};
  std::string warning;
  if (!configured.empty()) warning = "the setting gallery.pictures_dir is not an absolute path and is not used";
  auto home = HomeDirectory(env);
  fs::path config_home;
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) config_home = *xdg;
  else if (home) config_home = *home / ".config";
  // A home is needed even when XDG_CONFIG_HOME gives the config folder, since the parser puts it
  // in place of $HOME.
  if (!config_home.empty() && home) {
    std::ifstream file(config_home / "user-dirs.dirs");
    // A user-dirs.dirs is a few lines; more than this is not one.
    constexpr std::streamsize kMaxBytes = 64 * 1024;
    if (file) {
      std::string bytes(kMaxBytes, '\0');
      file.read(bytes.data(), kMaxBytes);
      // A file shorter than the buffer ends the read early; gcount cuts off the unused zero bytes.
      bytes.resize(static_cast<size_t>(file.gcount()));
      if (auto pictures = ParseUserDirsPictures(bytes, *home)) return {*pictures, "user-dirs.dirs", warning};
    }
  }
  return {(home ? *home : fs::temp_directory_path()) / "Pictures", "default", warning};
}

}  // namespace platform
