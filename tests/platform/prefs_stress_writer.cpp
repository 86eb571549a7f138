// Helper for the crash test: writes and flushes preferences in a loop and
// prints the number of each round once its flush has returned, until killed.
#include <cstdio>
#include <string>

#include "platform/core/log.h"
#include "platform/prefs/preference_store.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  platform::Logger log;
  log.set_stderr_enabled(false);
  platform::PreferenceStore store(argv[1], log);
  store.MarkSecret("token");
  for (int round = 0;; ++round) {
    std::string r = std::to_string(round);
    store.SetInt("round", round);
    store.SetString("text" + std::to_string(round % 50), "value-" + r);
    store.SetString("token", "secret-" + r);
    for (int k = 0; k < 20; ++k) store.SetInt("key" + std::to_string(k), round * 100 + k);
    if (!store.Flush()) return 1;
    std::printf("%d\n", round);
    std::fflush(stdout);
  }
}
