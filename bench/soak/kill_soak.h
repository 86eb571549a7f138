// The preference store under kills: a writer program flushes rounds of
// values and is killed at random moments, often during its very first
// start; after each kill the store must open as a good store holding every
// round the writer reported as flushed.
#pragma once

#include <string>

namespace sculptora::soak {

struct KillFigures {
  int kills = 0;
  int first_start_kills = 0;    // killed before its first flush returned
  int integrity_failures = 0;   // the file fails SQLite's integrity check, or does not open
  int lost_keys = 0;            // values of a reported round missing or wrong
  int false_damaged = 0;        // a good file called damaged, foreign or unusable
  int writer_crashes = 0;
};

// `writer` is the program that writes rounds (tests/prefs_stress_writer).
KillFigures RunKillSoak(const std::string& writer, int kills, const std::string& work_dir);

}  // namespace sculptora::soak
