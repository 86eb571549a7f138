// sculptora-shop: the local shop server.
//
//   sculptora-shop [--port N] [--devices-port N] [--data-dir DIR]
//                  [--content DIR] [--app-settings FILE]
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "server/shop_server.h"

namespace fs = std::filesystem;

namespace {

// Parses the options, starts the shop server, writes the app's settings if asked to, prints the
// addresses it listens on, and sleeps until SIGINT or SIGTERM. The settings are written only after
// a successful start, because they hold the ports really bound. The handler does nothing but set
// this flag, and main does the stopping.
volatile sig_atomic_t stop_requested = 0;
void OnSignal(int) { stop_requested = 1; }

// The default content folder sits beside the binary, so the link is resolved instead of using the
// working directory, which is just the fallback when the link cannot be read.
fs::path ExecutableDir() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

fs::path DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "sculptora-shop";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".local" / "share" / "sculptora-shop";
}

int Usage() {
  std::fprintf(stderr,
               "usage: sculptora-shop [--port N] [--devices-port N] [--data-dir DIR] [--content DIR]\n"
               "                      [--app-settings FILE]\n");
  return 2;
}

// Takes whole decimal numbers from 0 to 65535 and leaves `out` alone otherwise: "80x" stops at the
// x, and an empty text or 70000 is refused.
bool ParsePort(const char* text, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > 65535) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  sculptora::shop::ShopOptions options;
  options.data_dir = DefaultDataDir();
  options.content_dir = ExecutableDir() / "shop-content";
  std::string app_settings;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Each option takes a value, so a last argument standing alone is a usage error whatever its
    // name.
    if (i + 1 >= argc) return Usage();
    const char* v = argv[++i];
    if (a == "--port") {
      if (!ParsePort(v, options.port)) return Usage();
    } else if (a == "--devices-port") {
      if (!ParsePort(v, options.devices_port)) return Usage();
    } else if (a == "--data-dir") {
      options.data_dir = v;
    } else if (a == "--content") {
      options.content_dir = v;
    } else if (a == "--app-settings") {
      app_settings = v;
    } else {
      return Usage();
    }
  }
  sculptora::shop::ShopServer server(options);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "sculptora-shop: %s\n", error.c_str());
    return 1;
  }
  if (!app_settings.empty()) {
    // It holds the demo passwords and tokens: readable by its user only.
    std::ofstream out(app_settings, std::ios::trunc);
    ::chmod(app_settings.c_str(), 0600);
    out << server.AppSettings().dump(2) << "\n";
    if (!out) {
      std::fprintf(stderr, "sculptora-shop: cannot write %s\n", app_settings.c_str());
      return 1;
    }
  }
  std::printf("listening on http://127.0.0.1:%d\n", server.port());
  if (server.devicesPort() > 0) std::printf("listening on https://127.0.0.1:%d\n", server.devicesPort());
  // Piped output is block buffered, so without the flush a waiting parent would not see the
  // addresses.
  std::fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  while (!stop_requested) pause();
  server.Stop();
  return 0;
}
