// Stored preferences: values, persistence, secrets at rest, damaged files,
// and a process killed while it writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/sqlite_database.h"
#include "test_support.h"

using platform::PreferenceStore;
namespace fs = std::filesystem;

namespace {

// Opens preference stores on a temporary folder and checks what a later store reads from the same
// files. Some tests edit the files between two stores, through SQLite or as raw bytes; others run
// a child process that holds a lock or is killed while it writes. The stores log into the captured
// logger, so a test can also tell which warnings and errors were raised. Inner scopes often
// matter: they close one store or database before the next step looks at the files.
struct CapturedLog {
  CapturedLog() {
    log.set_stderr_enabled(false);
    // The callback keeps this object's address, so a CapturedLog must stay where it was built and
    // outlive the stores that log to it.
    log.Subscribe([this](const std::string& m, const std::string&, platform::LogType t) {
      lines.push_back({t, m});
    });
  }
  // The lines are never cleared, so a message from an earlier store in the same test counts too,
  // and a negative check covers everything logged so far.
  bool Has(platform::LogType type, const std::string& fragment) const {
    for (const auto& l : lines)
      if (l.type == type && l.text.find(fragment) != std::string::npos) return true;
    return false;
  }
  platform::Logger log;
  std::vector<testing_support::LogLine> lines;
};

std::string ReadAll(const fs::path& p) {
  auto bytes = platform::ReadFileBytes(p);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The prefix takes in the -wal and -shm files beside the database. In WAL mode a fresh write may
// sit only in the -wal file, so a search of the main file alone could miss it.
std::string ReadDatabaseFiles(const fs::path& dir) {
  std::string all;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("preferences.db", 0) == 0) all += ReadAll(e.path());
  return all;
}

class PreferenceStoreTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  CapturedLog captured;
};

TEST_F(PreferenceStoreTest, ValuesReadBackWithTheirTypeOrTheDefault) {
  PreferenceStore store(dir.path(), captured.log);
  EXPECT_EQ(store.GetInt("LastModelIsAvo", -1), -1);
  EXPECT_EQ(store.GetString("LastModelName"), "");
  store.SetString("name", "Anna");
  store.SetInt("count", 7);
  EXPECT_EQ(store.GetString("name"), "Anna");
  EXPECT_EQ(store.GetInt("count"), 7);
  EXPECT_EQ(store.GetInt("name", 5), 5);  // a text is not an integer
  EXPECT_EQ(store.GetString("count", "x"), "x");
  EXPECT_TRUE(store.HasKey("name"));
  EXPECT_FALSE(store.HasKey("Name"));  // keys are case-sensitive
  store.DeleteKey("name");
  EXPECT_FALSE(store.HasKey("name"));
  store.DeleteAll();
  EXPECT_FALSE(store.HasKey("count"));
}

TEST_F(PreferenceStoreTest, FlushedValuesSurviveAReopenAndDeletionsToo) {
  {
    PreferenceStore store(dir.path(), captured.log);
    store.SetString("a", "1");
    store.SetInt("b", 2);
    store.SetInt("gone", 3);
    ASSERT_TRUE(store.Flush());
    // The key was flushed once already, so this deletion has to remove a stored row, not just drop
    // a pending value.
    store.DeleteKey("gone");
    ASSERT_TRUE(store.Flush());
    EXPECT_FALSE(store.dirty());
  }
  PreferenceStore again(dir.path(), captured.log);
  EXPECT_EQ(again.GetString("a"), "1");
  EXPECT_EQ(again.GetInt("b"), 2);
  EXPECT_FALSE(again.HasKey("gone"));
  again.DeleteAll();
  again.SetInt("after", 1);
  ASSERT_TRUE(again.Flush());
  PreferenceStore third(dir.path(), captured.log);
  EXPECT_EQ(third.Keys(), std::vector<std::string>{"after"});
}

TEST_F(PreferenceStoreTest, SecretsNeverReachTheFileInTheClear) {
  const std::string password = "correct-horse-battery-staple";
  const std::string token = "c2hvcF9sb2dpbj1hbm5hJTdDMTIzNDU2";
  {
    PreferenceStore store(dir.path(), captured.log);
    store.MarkSecret("password");
    store.MarkSecret("token");
    store.SetString("password", password);
    store.SetString("token", token);
    store.SetString("login", "anna");
    ASSERT_TRUE(store.Flush());
    std::string on_disk = ReadDatabaseFiles(dir.path());
    EXPECT_EQ(on_disk.find(password), std::string::npos);
    EXPECT_EQ(on_disk.find(token), std::string::npos);
    EXPECT_NE(on_disk.find("anna"), std::string::npos);  // sanity: plain values are there
  }
  // No key is marked here, yet the secrets read back: whether a value is encrypted has to be told
  // from what is stored, not from MarkSecret.
  PreferenceStore again(dir.path(), captured.log);
  EXPECT_EQ(again.GetString("password"), password);
  EXPECT_EQ(again.GetString("token"), token);
  EXPECT_EQ(fs::status(dir.path() / "device.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dir.path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(PreferenceStoreTest, APlainSecretFromAnEarlierVersionIsReadAndRewrittenEncrypted) {
  {
    PreferenceStore old_version(dir.path(), captured.log);  // knew no secrets
    old_version.SetString("token", "plain-old-token");
    ASSERT_TRUE(old_version.Flush());
  }
  ASSERT_NE(ReadDatabaseFiles(dir.path()).find("plain-old-token"), std::string::npos);
  {
    PreferenceStore store(dir.path(), captured.log);
    store.MarkSecret("token");
    // Nothing is set in this store, so marking or reading the key must itself leave a rewrite for
    // Flush to do.
    EXPECT_EQ(store.GetString("token"), "plain-old-token");
    ASSERT_TRUE(store.Flush());
  }
  {
    // An overwritten value can linger in the write-ahead log and in unused parts of the database.
    // The checkpoint empties the log, VACUUM rebuilds the database without the leftovers, and
    // closing the last connection folds the rebuilt pages in, so the search comes after this
    // scope.
    platform::SqliteDatabase db(dir.path() / "preferences.db");
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    db.Exec("VACUUM");
  }
  EXPECT_EQ(ReadDatabaseFiles(dir.path()).find("plain-old-token"), std::string::npos);
  PreferenceStore again(dir.path(), captured.log);
  again.MarkSecret("token");
  EXPECT_EQ(again.GetString("token"), "plain-old-token");
}

TEST_F(PreferenceStoreTest, ASecretThatFailsToDecryptReadsAbsentWithAWarning) {
  {
    PreferenceStore store(dir.path(), captured.log);
    store.MarkSecret("password");
    store.MarkSecret("token");
    store.SetString("password", "pw");
    store.SetString("token", "tk");
    ASSERT_TRUE(store.Flush());
  }
  {
    // Swap the two ciphertexts: each is bound to its own key's name.
    platform::SqliteDatabase db(dir.path() / "preferences.db");
    // The temporary table keeps the values as they were. Reading from prefs itself would let the
    // second row updated pick up the value just given to the first, and both would end up the
    // same.
    ASSERT_TRUE(db.Exec(
        "CREATE TEMP TABLE old AS SELECT key, value FROM prefs;"
        "UPDATE prefs SET value = (SELECT value FROM old WHERE old.key = "
        "CASE prefs.key WHEN 'password' THEN 'token' ELSE 'password' END) "
        "WHERE key IN ('password', 'token')"));
  }
  PreferenceStore again(dir.path(), captured.log);
  EXPECT_FALSE(again.HasKey("password"));
  EXPECT_FALSE(again.HasKey("token"));
  EXPECT_TRUE(captured.Has(platform::LogType::Warning, "cannot be decrypted"));
}

TEST_F(PreferenceStoreTest, AGarbageFileIsKeptAsideAndAFreshStoreWorks) {
  {
    std::ofstream garbage(dir.path() / "preferences.db", std::ios::binary);
    // The fixed seed gives the same bytes on each run. The scope closes the stream, so all 8192
    // are written out before the store opens.
    std::mt19937 rng(7);
    for (int i = 0; i < 8192; ++i) garbage.put(static_cast<char>(rng()));
  }
  PreferenceStore store(dir.path(), captured.log);
  EXPECT_TRUE(captured.Has(platform::LogType::Error, "damaged or not a preferences database"));
  store.SetInt("x", 1);
  EXPECT_TRUE(store.Flush());
  bool kept_aside = false;
  for (const auto& e : fs::directory_iterator(dir.path()))
    kept_aside |= e.path().filename().string().find("preferences.db.broken-") == 0;
  EXPECT_TRUE(kept_aside);
  PreferenceStore again(dir.path(), captured.log);
  EXPECT_EQ(again.GetInt("x"), 1);
}

TEST_F(PreferenceStoreTest, AnotherProgramsDatabaseIsNotTakenOver) {
  {
    platform::SqliteDatabase other(dir.path() / "preferences.db");
    ASSERT_TRUE(other.Exec("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine')"));
  }
  PreferenceStore store(dir.path(), captured.log);
  EXPECT_TRUE(captured.Has(platform::LogType::Error, "not a preferences database"));
  EXPECT_TRUE(store.Keys().empty());
  store.SetString("k", "v");
  // A store that runs in memory only returns false from Flush, so true means that this one still
  // has a file to write to.
  EXPECT_TRUE(store.Flush());
}

TEST_F(PreferenceStoreTest, MalformedRowsAreSkippedWithAWarning) {
  {
    PreferenceStore store(dir.path(), captured.log);
    store.SetInt("good", 1);
    ASSERT_TRUE(store.Flush());
    platform::SqliteDatabase db(dir.path() / "preferences.db");
    // Three ways to be malformed under the columns key, type and value: text where an integer
    // belongs, an integer past the 32-bit limit of 2147483647, and a type that the store does not
    // know.
    ASSERT_TRUE(db.Exec("INSERT INTO prefs VALUES ('bad', 0, 'not a number'), "
                        "('huge', 0, 99999999999), ('odd', 9, 1)"));
  }
  PreferenceStore again(dir.path(), captured.log);
  EXPECT_EQ(again.GetInt("good"), 1);
  EXPECT_FALSE(again.HasKey("bad"));
  EXPECT_FALSE(again.HasKey("huge"));
  EXPECT_FALSE(again.HasKey("odd"));
  EXPECT_TRUE(captured.Has(platform::LogType::Warning, "malformed"));
}

// Starts the lock holder on the folder and waits until it holds its lock.
std::unique_ptr<testing_support::ChildProcess> HoldLock(const fs::path& dir, const char* mode) {
  auto holder = std::make_unique<testing_support::ChildProcess>(
      std::vector<std::string>{PREFS_LOCK_HOLDER, dir.string(), mode});
  std::string said;
  char c;
  // One byte at a time, so the loop stops right at the newline. If the child dies first, read
  // returns 0 and the check below fails instead of the test hanging.
  while (holder->started() && said.find('\n') == std::string::npos && read(holder->output(), &c, 1) == 1)
    said.push_back(c);
  EXPECT_EQ(said, "held\n");
  return holder;
}

std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

PreferenceStore StoreWithShortWaits(const fs::path& dir, platform::Logger& log) {
  platform::PreferenceStoreOptions options;
  // Short waits keep tests against a held lock quick: opening gives up after 200 ms, and a write
  // fails at once.
  options.open_wait_ms = 200;
  options.write_wait_ms = 0;
  return PreferenceStore(dir, log, options);
}

TEST_F(PreferenceStoreTest, AStoreThatAnotherProcessIsWritingIsReadNotMovedAside) {
  {
    PreferenceStore store(dir.path(), captured.log);
    store.MarkSecret("token");
    store.SetString("token", "kept-token");
    store.SetInt("LastModelIsAvo", 0);
    ASSERT_TRUE(store.Flush());
  }
  auto holder = HoldLock(dir.path(), "write");
  {
    PreferenceStore store = StoreWithShortWaits(dir.path(), captured.log);
    store.MarkSecret("token");
    EXPECT_TRUE(store.persistent());
    EXPECT_EQ(store.GetString("token"), "kept-token");
    EXPECT_EQ(store.GetInt("LastModelIsAvo", -1), 0);
    store.SetInt("later", 2);
    EXPECT_FALSE(store.Flush());  // the other process holds the write lock
    // The second failure must add no message: the count further down expects exactly one.
    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(store.dirty());
    // The system drops a dead process's file locks, so the next flush can write the value that
    // both failed ones kept pending.
    holder->Kill();
    EXPECT_TRUE(store.Flush());
  }
  EXPECT_FALSE(captured.Has(platform::LogType::Error, "damaged"));
  EXPECT_EQ(std::count_if(captured.lines.begin(), captured.lines.end(),
                          [](const auto& l) { return l.text.find("cannot start writing") != std::string::npos; }),
            1);
  EXPECT_TRUE(captured.Has(platform::LogType::Log, "writing works again"));
  for (const std::string& name : FileNames(dir.path())) EXPECT_EQ(name.find("broken"), std::string::npos);
  PreferenceStore again(dir.path(), captured.log);
  again.MarkSecret("token");
  EXPECT_EQ(again.GetString("token"), "kept-token");
  EXPECT_EQ(again.GetInt("later"), 2);
  EXPECT_FALSE(again.HasKey("held"));  // the killed writer's change was never committed
}

TEST_F(PreferenceStoreTest, AStoreLockedAgainstReadingRunsInMemoryAndLeavesTheFileAlone) {
  {
    PreferenceStore store(dir.path(), captured.log);
    store.SetString("LastModelName", "anna");
    ASSERT_TRUE(store.Flush());
  }
  auto holder = HoldLock(dir.path(), "exclusive");
  // Listed once the lock is held, so files that the holder itself creates belong to the baseline.
  std::vector<std::string> files_before = FileNames(dir.path());
  std::string database_before = ReadAll(dir.path() / "preferences.db");
  {
    PreferenceStore store = StoreWithShortWaits(dir.path(), captured.log);
    EXPECT_FALSE(store.persistent());
    EXPECT_TRUE(captured.Has(platform::LogType::Error, "database is locked"));
    EXPECT_TRUE(captured.Has(platform::LogType::Error, "this run keeps its values in memory only"));
    store.SetString("LastModelName", "ben");  // the run goes on in memory
    EXPECT_EQ(store.GetString("LastModelName"), "ben");
    EXPECT_FALSE(store.Flush());
  }
  // Compared after the store is gone, so a write made by its destructor would show up as well.
  EXPECT_EQ(FileNames(dir.path()), files_before);
  EXPECT_EQ(ReadAll(dir.path() / "preferences.db"), database_before);
  EXPECT_FALSE(captured.Has(platform::LogType::Error, "damaged"));
  holder->Kill();
  PreferenceStore again(dir.path(), captured.log);
  EXPECT_TRUE(again.persistent());
  EXPECT_EQ(again.GetString("LastModelName"), "anna");
}

TEST_F(PreferenceStoreTest, AFirstStoreLeftWithoutItsIdByAnEarlierVersionIsTakenOver) {
  {
    // What a first start killed between the table and the id left behind.
    platform::SqliteDatabase db(dir.path() / "preferences.db");
    ASSERT_TRUE(db.Exec("PRAGMA journal_mode=WAL"));
    ASSERT_TRUE(db.Exec("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)"));
  }
  {
    PreferenceStore store(dir.path(), captured.log);
    EXPECT_TRUE(store.persistent());
    store.SetInt("x", 1);
    EXPECT_TRUE(store.Flush());
  }
  EXPECT_FALSE(captured.Has(platform::LogType::Error, "not a preferences database"));
  {
    platform::SqliteDatabase db(dir.path() / "preferences.db");
    EXPECT_EQ(db.QueryText("PRAGMA application_id"), std::to_string(0x53435046));
    // Without the id, a table of that name with rows in it is someone else's.
    ASSERT_TRUE(db.Exec("PRAGMA application_id=0"));
  }
  // The table now holds the row x, which is what sets it apart from the empty one adopted above.
  PreferenceStore other(dir.path(), captured.log);
  EXPECT_TRUE(captured.Has(platform::LogType::Error, "not a preferences database"));
}

TEST_F(PreferenceStoreTest, TheStoresFilesArePrivateAlsoWhenAnEarlierVersionMadeThemOpen) {
  auto mode = [&](const char* name) {
    return fs::status(dir.path() / name).permissions() & fs::perms::all;
  };
  {
    PreferenceStore store(dir.path(), captured.log);
    store.SetInt("x", 1);
    ASSERT_TRUE(store.Flush());
    // Checked while the store is open, because SQLite normally deletes the -wal and -shm files
    // when the last connection closes; the later loops therefore test for each file first.
    for (const char* name : {"preferences.db", "preferences.db-wal", "preferences.db-shm"}) {
      ASSERT_TRUE(fs::exists(dir.path() / name)) << name;
      EXPECT_EQ(mode(name), fs::perms::owner_read | fs::perms::owner_write) << name;
    }
  }
  for (const char* name : {"preferences.db", "preferences.db-wal", "preferences.db-shm"})
    if (fs::exists(dir.path() / name)) fs::permissions(dir.path() / name, fs::perms(0644));
  PreferenceStore again(dir.path(), captured.log);
  EXPECT_EQ(again.GetInt("x"), 1);
  for (const char* name : {"preferences.db", "preferences.db-wal", "preferences.db-shm"}) {
    if (fs::exists(dir.path() / name)) {
      EXPECT_EQ(mode(name), fs::perms::owner_read | fs::perms::owner_write) << name;
    }
  }
}

// Kills the very first start of a store at random moments; whatever it left
// is an empty store or a good one, never one taken for someone else's.
TEST_F(PreferenceStoreTest, AFirstStartKilledAtAnyMomentLeavesNoStoreTakenForDamaged) {
  std::mt19937 rng(777);
  for (int attempt = 0; attempt < 25; ++attempt) {
    testing_support::TempDir fresh;
    testing_support::ChildProcess child({PREFS_STRESS_WRITER, fresh.path().string()});
    ASSERT_TRUE(child.started());
    // Up to 40 ms. The seed fixes the delays, but how far the child gets in that time still varies
    // from run to run.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<>(0, 40000)(rng)));
    child.Kill();
    PreferenceStore store(fresh.path(), captured.log);
    EXPECT_TRUE(store.persistent()) << "attempt " << attempt;
  }
  // One logger served all 25 attempts, so these two checks cover each of them.
  EXPECT_FALSE(captured.Has(platform::LogType::Error, "damaged"));
  EXPECT_FALSE(captured.Has(platform::LogType::Error, "not a preferences database"));
}

// Kills a writer at random moments; every round it reported as flushed must
// read back intact.
TEST_F(PreferenceStoreTest, AProcessKilledWhileWritingLosesNothingItFlushed) {
  std::mt19937 rng(12345);
  for (int attempt = 0; attempt < 40; ++attempt) {
    // All attempts share one folder, so each writer starts on what the last kill left behind.
    testing_support::ChildProcess child({PREFS_STRESS_WRITER, dir.path().string()});
    ASSERT_TRUE(child.started());
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(std::uniform_int_distribution<>(5, 80)(rng));
    // Read what the writer reports until the moment of the kill.
    std::string reported;
    // With a blocking read, a silent writer could hold the loop past its deadline and the kill
    // would come late.
    int flags = fcntl(child.output(), F_GETFL);
    fcntl(child.output(), F_SETFL, flags | O_NONBLOCK);
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      ssize_t n = read(child.output(), buf, sizeof buf);
      if (n > 0) reported.append(buf, static_cast<size_t>(n));
      else std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    int status = child.Kill();
    // A writer that exited on its own was not cut off mid-write, and the attempt would prove
    // nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself, status " << status;

    // Only a finished line counts, as the kill may cut the last one short. If the output is 3,
    // newline, 4, newline, 5, the last newline follows 4 and the one before it follows 3; stoi
    // starts after the 3's newline, stops at the next and gives 4. With no full line, last stays
    // -1.
    int last = -1;
    size_t end = reported.rfind('\n');
    if (end != std::string::npos) {
      size_t begin = reported.rfind('\n', end - 1);
      last = std::stoi(reported.substr(begin == std::string::npos ? 0 : begin + 1));
    }
    PreferenceStore store(dir.path(), captured.log);
    store.MarkSecret("token");
    int round = store.GetInt("round", -1);
    // Not equality: a round can be committed before its report is written or read, so the file may
    // be ahead of the report but must not be behind it.
    ASSERT_GE(round, last) << "attempt " << attempt;
    if (round < 0) continue;
    // Everything of the round on disk is complete and consistent.
    for (int k = 0; k < 20; ++k)
      ASSERT_EQ(store.GetInt("key" + std::to_string(k), -1), round * 100 + k);
    // In round 57 the keys hold 5700 to 5719, the token is secret-57, and text7 (57 % 50) holds
    // value-57. Values left from different rounds would break this, so a round must be stored as a
    // whole or not at all.
    ASSERT_EQ(store.GetString("token"), "secret-" + std::to_string(round));
    ASSERT_EQ(store.GetString("text" + std::to_string(round % 50)),
              "value-" + std::to_string(round));
  }
  EXPECT_FALSE(captured.Has(platform::LogType::Error, "damaged"));
}

}  // namespace
