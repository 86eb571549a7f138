// The engine's per-frame costs: updates of many objects, many waiting frame
// tasks, and preference writes against raw SQLite.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bare_loop.h"
#include "bench_engine.h"
#include "bench_main.h"
#include "platform/engine/engine.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/sqlite_database.h"

namespace {

// Shared by the object, task, key and row counts, so both sides of a ratio do the same number of
// items. The benchmark names and the labels in main spell the number out and must change with it.
constexpr int kObjects = 10000;

class Spinner : public platform::ComponentBase<Spinner> {
 public:
  // One increment is about the least an update can do, which leaves the cost of reaching it as
  // most of the figure.
  void Update() override { ++ticks; }
  int ticks = 0;
};

using bench::BenchEngine;

void BM_EngineFrame_10kObjects(benchmark::State& state) {
  BenchEngine b;
  for (int i = 0; i < kObjects; ++i) b.engine->CreateObject("o")->AddComponent<Spinner>();
  // Frames run before timing, so the work of an object's first frames stays out of the figure.
  b.engine->RunFrames(3);
  for (auto _ : state) b.engine->Step();
  // Turns the time into a rate per object: 50 iterations count as 500,000 items.
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_EngineFrame_10kObjects);

void BM_EngineUpdateList_10kObjects(benchmark::State& state) {
  BenchEngine b;
  for (int i = 0; i < kObjects; ++i) b.engine->CreateObject("o")->AddComponent<Spinner>();
  b.engine->RunFrames(3);
  // Calls the update pass directly, leaving out whatever else Step does in a frame.
  for (auto _ : state) b.engine->lifecycle().RunUpdates();
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_EngineUpdateList_10kObjects);

void BM_BareVirtualLoop_10kObjects(benchmark::State& state) {
  BenchEngine b;
  // Base class pointers, so the loop goes through virtual Update calls as the engine must.
  std::vector<platform::Component*> components;
  for (int i = 0; i < kObjects; ++i)
    components.push_back(b.engine->CreateObject("o")->AddComponent<Spinner>());
  b.engine->RunFrames(3);
  for (auto _ : state) {
    bench::CallUpdates(components);
    // Makes the compiler treat the ticks as read, so it cannot drop or merge the increments
    // between passes.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BareVirtualLoop_10kObjects);

// The frame and the bare loop alternate over the same objects, so that both
// see the same caches and the same load from the rest of the machine.
void BM_EngineFrameVsBareLoop_10kObjects(benchmark::State& state) {
  BenchEngine b;
  std::vector<platform::Component*> components;
  for (int i = 0; i < kObjects; ++i)
    components.push_back(b.engine->CreateObject("o")->AddComponent<Spinner>());
  b.engine->RunFrames(3);
  using Clock = std::chrono::steady_clock;
  double frame_seconds = 0, bare_seconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    b.engine->Step();
    auto t1 = Clock::now();
    bench::CallUpdates(components);
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    double frame = std::chrono::duration<double>(t1 - t0).count();
    frame_seconds += frame;
    bare_seconds += std::chrono::duration<double>(t2 - t1).count();
    // The benchmark reports the engine frame alone as its time; the bare loop shows up through the
    // counters.
    state.SetIterationTime(frame);
  }
  state.counters["bare_ns"] = 1e9 * bare_seconds / static_cast<double>(state.iterations());
  // Total over total: 30 ms of frames against 20 ms of bare loops gives 1.5, just at the limit set
  // in main.
  state.counters["frame_over_bare"] = frame_seconds / bare_seconds;
}
BENCHMARK(BM_EngineFrameVsBareLoop_10kObjects)->UseManualTime();

class Waiter : public platform::ComponentBase<Waiter> {};

// Never returns, so each task started from it keeps waiting for the whole benchmark.
platform::Task WaitForever(float period) {
  for (;;) co_await platform::WaitForSeconds{period};
}

void BM_EngineFrame_10kTimerTasks(benchmark::State& state) {
  BenchEngine b;
  auto* host = b.engine->CreateObject("host")->AddComponent<Waiter>();
  // A fixed seed gives the same periods on every run, and their spread keeps the tasks from all
  // waking in the same frame.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> period(0.1f, 2.0f);
  for (int i = 0; i < kObjects; ++i) host->StartTask(WaitForever(period(rng)));
  b.engine->RunFrames(3);
  for (auto _ : state) b.engine->Step();
  state.counters["tasks"] = static_cast<double>(host->taskCount());
}
BENCHMARK(BM_EngineFrame_10kTimerTasks);

void BM_Preferences_10kSetsAndFlush(benchmark::State& state) {
  bench::TempDir dir;
  platform::Logger log;
  log.set_stderr_enabled(false);
  platform::PreferenceStore store(dir.path(), log);
  int round = 0;
  for (auto _ : state) {
    ++round;
    // Adding the round gives every key a new value each time: key5 gets 6 in round 1 and 7 in
    // round 2, so no set repeats the stored value.
    for (int i = 0; i < kObjects; ++i) store.SetInt("key" + std::to_string(i), round + i);
    if (!store.Flush()) state.SkipWithError("flush failed");
  }
}
BENCHMARK(BM_Preferences_10kSetsAndFlush)->Unit(benchmark::kMillisecond);

void BM_RawSqlite_10kRowsOneTransaction(benchmark::State& state) {
  bench::TempDir dir;
  {
    platform::SqliteDatabase db(dir.path() / "raw.db");
    db.QueryText("PRAGMA journal_mode=WAL");
    // With the write-ahead log, FULL syncs the log at each commit, so the time includes reaching
    // the disk.
    db.Exec("PRAGMA synchronous=FULL");
    db.Exec("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)");
    int round = 0;
    for (auto _ : state) {
      ++round;
      db.Exec("BEGIN IMMEDIATE");
      // Prepared inside the timed loop, once per round. The first round inserts the rows; later
      // rounds take the conflict branch and update them.
      platform::SqliteStatement upsert(
          db.handle(),
          "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) ON CONFLICT(key) DO UPDATE "
          "SET type = excluded.type, value = excluded.value");
      for (int i = 0; i < kObjects; ++i) {
        upsert.BindText(1, "key" + std::to_string(i));
        upsert.BindInt(2, 0);
        upsert.BindInt(3, round + i);
        upsert.Run();
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        upsert.Reset();
      }
      if (!db.Exec("COMMIT")) state.SkipWithError("commit failed");
    }
  }
}
BENCHMARK(BM_RawSqlite_10kRowsOneTransaction)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Benchmarks are looked up by name, so renaming a function means changing its string here. The
  // first row has no second benchmark and takes its ratio from the counter.
  return bench::RunWithRatios(
      argc, argv,
      {{"engine frame / bare virtual loop, alternating (10,000 objects)",
        "BM_EngineFrameVsBareLoop_10kObjects", "", 1.5, "frame_over_bare"},
       {"engine frame / bare virtual loop, separate runs (10,000 objects)",
        "BM_EngineFrame_10kObjects", "BM_BareVirtualLoop_10kObjects", 1.5},
       {"engine update list / bare virtual loop (10,000 objects)", "BM_EngineUpdateList_10kObjects",
        "BM_BareVirtualLoop_10kObjects", 1.5},
       {"10,000 preference sets + flush / raw SQLite transaction",
        "BM_Preferences_10kSetsAndFlush", "BM_RawSqlite_10kRowsOneTransaction", 1.3}});
}
namespace {
void BM_EngineFrame_Empty(benchmark::State& state) {
  BenchEngine b;
  b.engine->RunFrames(3);
  for (auto _ : state) b.engine->Step();
}
// Registration happens during static initialisation, so this benchmark is known before main runs
// although it stands below it. It gives the fixed cost of a frame without added objects.
BENCHMARK(BM_EngineFrame_Empty);
}
