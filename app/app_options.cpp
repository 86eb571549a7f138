/*
 * Turns the argument list into an AppOptions, or into an error text at the first argument that
 * does not fit. Each option is judged on its own: combinations are not checked, files are not
 * opened, and --help only sets a flag for the caller to act on. A repeated option that takes one
 * value replaces the earlier value, while --set entries are collected in the order given.
 */
#include "app/app_options.h"

#include <cstdlib>

namespace sculptora {

// Kept by hand beside the parser, so an option added to ParseAppOptions needs its line here as
// well.
const char* AppUsage() {
  return "usage: sculptora [options]\n"
         "  --headless          step the frame loop on the virtual clock, no window\n"
         "  --run-for SECONDS   stop after this much time\n"
         "  --data-dir DIR      persistent data folder (default: $XDG_DATA_HOME/sculptora)\n"
         "  --settings FILE     deployment settings (JSON object of values)\n"
         "  --set NAME=VALUE    override one setting (repeatable)\n"
         "  --drive FILE|-      run UI driver commands (JSON lines) from FILE or stdin\n"
         "  --screenshot FILE   write a PNG of the screen after --after seconds, then stop\n"
         "  --after SECONDS     when to take the screenshot (default 3)\n"
         "  --link-viewer       open the viewer for one package address instead of the app\n"
         "  --help              this text\n";
}

// An empty variable counts as unset. With only HOME=/root the result is
// /root/.local/share/sculptora; with neither variable it is a path relative to the current
// directory.
std::filesystem::path DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "sculptora";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "sculptora";
}

std::optional<AppOptions> ParseAppOptions(const std::vector<std::string>& args,
                                          std::string& error) {
  AppOptions options;
  options.data_dir = DefaultDataDir();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances the loop's own index, so the value is not read again as an option. The next
    // argument is taken as it stands, even when it begins with dashes.
    auto value = [&](const char* flag) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = std::string(flag) + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    if (a == "--headless") {
      options.headless = true;
    } else if (a == "--link-viewer") {
      options.link_viewer = true;
    } else if (a == "--help" || a == "-h") {
      options.show_help = true;
    } else if (a == "--run-for") {
      auto v = value("--run-for");
      if (!v) return std::nullopt;
      char* end = nullptr;
      double seconds = std::strtod(v->c_str(), &end);
      // The first test catches text with no number at all, including an empty value, and the
      // second catches leftovers: "2.5" passes, "5s" and "-1" are refused.
      if (end == v->c_str() || *end != '\0' || seconds < 0) {
        error = "--run-for needs a number of seconds, not \"" + *v + "\"";
        return std::nullopt;
      }
      options.run_for = seconds;
    } else if (a == "--data-dir") {
      auto v = value("--data-dir");
      if (!v) return std::nullopt;
      options.data_dir = *v;
    } else if (a == "--settings") {
      auto v = value("--settings");
      if (!v) return std::nullopt;
      options.settings_file = *v;
    } else if (a == "--screenshot") {
      auto v = value("--screenshot");
      if (!v) return std::nullopt;
      options.screenshot = *v;
    } else if (a == "--after") {
      auto v = value("--after");
      if (!v) return std::nullopt;
      char* end = nullptr;
      options.after = std::strtod(v->c_str(), &end);
      if (end == v->c_str() || *end != '\0' || options.after < 0) {
        error = "--after needs a number of seconds, not \"" + *v + "\"";
        return std::nullopt;
      }
    } else if (a == "--drive") {
      auto v = value("--drive");
      if (!v) return std::nullopt;
      options.drive = *v;
    } else if (a == "--set") {
      auto v = value("--set");
      if (!v) return std::nullopt;
      // The search for '=' comes first, so front() is never called on an empty string. "a=" is
      // accepted as an empty value, "=x" is refused for lack of a name.
      if (v->find('=') == std::string::npos || v->front() == '=') {
        error = "--set needs NAME=VALUE, not \"" + *v + "\"";
        return std::nullopt;
      }
      options.assignments.push_back(*v);
    } else {
      error = "unknown option \"" + a + "\"";
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace sculptora
