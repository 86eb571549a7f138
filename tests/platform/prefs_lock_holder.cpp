// Helper for the lock tests: opens the preference database in the folder
// argv[1] as another program might, takes a lock, prints "held" and keeps
// it until killed.
//   write      a write transaction with an uncommitted change (readers go on)
//   exclusive  SQLite's exclusive locking mode (nobody else may even read)
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/prefs/sqlite_database.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  platform::SqliteDatabase db(std::string(argv[1]) + "/preferences.db");
  std::string mode = argv[2];
  bool ok = db.ok();
  if (ok && mode == "exclusive") ok = db.Exec("PRAGMA locking_mode=EXCLUSIVE");
  ok = ok && db.Exec(mode == "exclusive" ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE") &&
       db.Exec("INSERT OR REPLACE INTO prefs (key, type, value) VALUES ('held', 0, 1)");
  if (!ok) {
    std::printf("failed: %s\n", db.error().c_str());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) pause();
}
