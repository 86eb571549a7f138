#include "bench/soak/kill_soak.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/core/log.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/sqlite_database.h"
#include "bench/soak/child_process.h"

namespace fs = std::filesystem;

namespace sculptora::soak {

namespace {

// The last complete line the writer printed: the last round it flushed.
int LastReportedRound(const std::string& output) {
  size_t end = output.rfind('\n');
  if (end == std::string::npos) return -1;
  size_t begin = end == 0 ? std::string::npos : output.rfind('\n', end - 1);
  return std::stoi(output.substr(begin == std::string::npos ? 0 : begin + 1));
}

// Checks the store the writer left; adds to the figures.
void Check(const fs::path& dir, int reported, KillFigures& f) {
  // A kill before the writer made its file leaves nothing to check.
  std::error_code ec;
  if (fs::exists(dir / "preferences.db", ec)) {
    platform::SqliteDatabase db(dir / "preferences.db");
    auto check = db.QueryText("PRAGMA integrity_check");
    if (!check || *check != "ok") ++f.integrity_failures;
  }
  platform::Logger log;
  log.set_stderr_enabled(false);
  bool called_bad = false;
  log.Subscribe([&](const std::string& m, const std::string&, platform::LogType t) {
    if (t == platform::LogType::Error &&
        (m.find("damaged") != std::string::npos || m.find("not a preferences database") != std::string::npos ||
         m.find("cannot be used now") != std::string::npos))
      called_bad = true;
  });
  platform::PreferenceStore store(dir, log);
  store.MarkSecret("token");
  if (called_bad || !store.persistent()) ++f.false_damaged;
  int round = store.GetInt("round", -1);
  if (round < reported) {
    // The 22 values of every reported round that is gone.
    f.lost_keys += 22 * (reported - std::max(round, -1));
    return;
  }
  if (round < 0) return;
  for (int k = 0; k < 20; ++k)
    if (store.GetInt("key" + std::to_string(k), -1) != round * 100 + k) ++f.lost_keys;
  if (store.GetString("token") != "secret-" + std::to_string(round)) ++f.lost_keys;
  if (store.GetString("text" + std::to_string(round % 50)) != "value-" + std::to_string(round)) ++f.lost_keys;
}

}  // namespace

KillFigures RunKillSoak(const std::string& writer, int kills, const std::string& work_dir) {
  KillFigures f;
  std::mt19937 rng(20240611);
  const fs::path lasting = fs::path(work_dir) / "lasting";
  for (int i = 0; i < kills; ++i) {
    // One kill in four hits a first start in a new folder, the others a
    // store with a history.
    const bool first_start = i % 4 == 0;
    const fs::path dir = first_start ? fs::path(work_dir) / ("first-" + std::to_string(i)) : lasting;
    Child child({writer, dir.string()});
    if (!child.started()) continue;
    // A first start is over within a few milliseconds: aim the kills there.
    const int max_ms = first_start ? 8 : 80;
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(std::uniform_int_distribution<>(0, max_ms * 1000)(rng));
    while (std::chrono::steady_clock::now() < deadline) {
      child.ReadAvailable();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    child.ReadAvailable();
    int status = child.Kill();
    ++f.kills;
    if (!WIFSIGNALED(status) || Crashed(status)) ++f.writer_crashes;
    int reported = LastReportedRound(child.output());
    if (reported < 0) ++f.first_start_kills;
    Check(dir, reported, f);
    if (first_start) {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  }
  return f;
}

}  // namespace sculptora::soak
