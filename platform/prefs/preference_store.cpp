/*
 * Keeps text and integer values in an in-memory map backed by an SQLite table. Construction
 * creates the folder, sets up encryption, then opens, checks and loads the database; damage leads
 * to one retry on a new file, another failure to a run without a database. Reads and sets touch
 * only the map, where a changed slot is flagged dirty and a deleted one stays as an empty slot.
 * Flush turns dirty slots into upserts and deletes inside one transaction, and clears the flags
 * only once the commit has succeeded.
 */
#include "platform/prefs/preference_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <limits>
#include <utility>

#include "platform/core/log.h"
#include "platform/crypto/secret_box.h"
#include "platform/prefs/sqlite_database.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char* kDatabaseName = "preferences.db";
constexpr const char* kKeyFileName = "device.key";
// "SCPF" in the header's application id marks the file as ours.
constexpr int64_t kApplicationId = 0x53435046;

// These numbers are stored in the type column, so renumbering them would make existing rows fail
// the checks in LoadAll.
enum StoredType { kStoredInt = 0, kStoredText = 1, kStoredSealed = 2 };

// UTC with the largest unit first, so the names of files set aside sort by time.
std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

PreferenceStore::PreferenceStore(fs::path folder, Logger& log, PreferenceStoreOptions options)
    : folder_(std::move(folder)), db_path_(folder_ / kDatabaseName), log_(log), options_(options) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  ::chmod(folder_.c_str(), 0700);
  // LoadAll decrypts sealed rows while the store opens, so the box must exist before Open runs.
  secrets_ = std::make_unique<SecretBox>(folder_ / kKeyFileName, log_);
  Open();
}

PreferenceStore::~PreferenceStore() {
  if (dirty()) Flush();
}

// A damaged file is moved aside on the first pass, so the second can create a new database in its
// place. If that fails too, db_ stays null and Flush returns false whenever there are changes to
// write.
void PreferenceStore::Open() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    OpenResult result = OpenDatabase();
    if (result.outcome == Outcome::kOpen) result = LoadAll();
    if (result.outcome == Outcome::kOpen) {
      // Opening may wait long for another process (3000 ms by default), a flush only briefly (20
      // ms), so the timeout changes once loading is done.
      db_->SetBusyTimeout(options_.write_wait_ms);
      return;
    }
    // LoadAll may have filled part of the map before it failed; those rows must not leak into the
    // next attempt or into a memory-only run.
    db_.reset();
    values_.clear();
    stored_plain_secrets_.clear();
    if (result.outcome == Outcome::kUnavailable) {
      // Busy, locked, unreadable: nothing says the file is bad, so it is
      // left exactly as it is for its owner and for the next run.
      log_.Error("Preferences: " + db_path_.string() + " cannot be used now (" + result.reason +
                 "); it is left as it is, and this run keeps its values in memory only");
      return;
    }
    MoveAside(result.reason);
  }
  log_.Error("Preferences: cannot open a database at " + db_path_.string() +
             "; values are kept in memory only for this run");
}

// Call this straight after the failing statement: it reads the connection's last error, which a
// later statement would replace. Only the corrupt and not-a-database codes count as damage; a lock
// or a refused open gives kUnavailable, which keeps the file in place.
PreferenceStore::OpenResult PreferenceStore::Failure() const {
  int code = db_ ? db_->errorCode() : SQLITE_CANTOPEN;
  std::string reason = db_ ? db_->error() : "cannot open";
  bool damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
  return {damaged ? Outcome::kDamaged : Outcome::kUnavailable, reason};
}

PreferenceStore::OpenResult PreferenceStore::OpenDatabase() {
  db_ = std::make_unique<SqliteDatabase>(db_path_);
  if (!db_->ok()) return Failure();
  db_->SetBusyTimeout(options_.open_wait_ms);
  // These reads also test that the file is a database at all: on other content they fail with
  // SQLITE_NOTADB, which Failure reports as damage.
  auto app_id = db_->QueryText("PRAGMA application_id");
  auto tables = db_->QueryText("SELECT count(*) FROM sqlite_master");
  auto prefs_table =
      db_->QueryText("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'prefs'");
  if (!app_id || !tables || !prefs_table) return Failure();
  bool ours = *app_id == std::to_string(kApplicationId);
  // A new file has id 0 and no tables, so it is fresh. One with id 0 and a table "notes" is
  // neither ours nor fresh and ends as kDamaged, which makes Open move it aside.
  bool fresh = *app_id == "0" && (*tables == "0" || IsHalfMadeStore());
  if (!ours && !fresh) return {Outcome::kDamaged, "it is not a preferences database"};
  auto check = db_->QueryText("PRAGMA quick_check");
  if (!check) return Failure();
  if (*check != "ok") return {Outcome::kDamaged, *check};
  if (!db_->QueryText("PRAGMA journal_mode=WAL") || !db_->Exec("PRAGMA synchronous=FULL"))
    return Failure();
  // Covers a fresh file, a half-made one and one with our id but no table; CREATE TABLE IF NOT
  // EXISTS suits all three.
  if (!ours || *prefs_table == "0") return CreateSchema();
  return {Outcome::kOpen, {}};
}

// The table and the id that marks the file as ours, in one transaction: a
// first start killed half-way leaves an empty file, never a store that the
// next start takes for someone else's.
PreferenceStore::OpenResult PreferenceStore::CreateSchema() {
  // BEGIN IMMEDIATE takes the write lock up front, so a wait for another writer happens before
  // anything is changed. The chain stops at the first statement that fails.
  bool ok = db_->Exec("BEGIN IMMEDIATE") &&
            db_->Exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, "
                      "type INTEGER NOT NULL, value)") &&
            db_->Exec("PRAGMA application_id=" + std::to_string(kApplicationId)) &&
            db_->Exec("COMMIT");
  if (ok) return {Outcome::kOpen, {}};
  // Read before ROLLBACK, whose own result would replace the error code and text.
  OpenResult failure = Failure();
  db_->Exec("ROLLBACK");
  return failure;
}

// What earlier versions left when their first start was killed between
// creating the table and writing the id: our empty table and nothing else.
bool PreferenceStore::IsHalfMadeStore() {
  // Comparing tbl_name rather than name lets the index SQLite makes for the primary key pass,
  // since it belongs to prefs too.
  auto others = db_->QueryText("SELECT count(*) FROM sqlite_master WHERE tbl_name <> 'prefs'");
  if (!others || *others != "0") return false;
  // Preparing is the whole test: it fails if the table or one of the three columns is missing. The
  // statement is never stepped.
  SqliteStatement columns(db_->handle(), "SELECT key, type, value FROM prefs LIMIT 0");
  if (!columns.ok()) return false;
  auto rows = db_->QueryText("SELECT count(*) FROM prefs");
  return rows && *rows == "0";
}

// Loaded slots are not dirty, so a flush leaves their rows alone until a value changes or
// MarkSecret flags it. A malformed row is skipped with a warning and does not stop the load.
PreferenceStore::OpenResult PreferenceStore::LoadAll() {
  SqliteStatement select(db_->handle(), "SELECT key, type, value FROM prefs");
  if (!select.ok()) return Failure();
  while (select.Step()) {
    std::string key = select.ColumnText(0);
    int64_t type = select.ColumnInt(1);
    // The value column has no declared type, so SQLite accepts anything there; the actual type
    // must agree with the type number.
    int column_type = select.ColumnType(2);
    if (type == kStoredInt && column_type == SQLITE_INTEGER) {
      int64_t v = select.ColumnInt(2);
      // A stored 2147483648 does not fit an int; it falls through to the warning below instead of
      // being cut down by the cast.
      if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
        values_[key].value = static_cast<int>(v);
        continue;
      }
    } else if (type == kStoredText && column_type == SQLITE_TEXT) {
      values_[key].value = select.ColumnText(2);
      stored_plain_secrets_.insert(key);  // trimmed to secret keys in MarkSecret
      continue;
    } else if (type == kStoredSealed && column_type == SQLITE_BLOB) {
      if (auto plain = secrets_->Open(select.ColumnBlob(2), key)) {
        values_[key].value = std::move(*plain);
      } else {
        // The row itself stays on disk until the key is set or deleted, or a DeleteAll is flushed.
        log_.Warning("Preferences: the stored value of \"" + key +
                     "\" cannot be decrypted on this device and reads as absent");
      }
      continue;
    }
    log_.Warning("Preferences: ignoring a malformed stored value of \"" + key + "\"");
  }
  // Step returns false both after the last row and on an error; only SQLITE_DONE shows that the
  // whole table was read.
  if (select.lastResult() != SQLITE_DONE) return Failure();
  return {Outcome::kOpen, {}};
}

void PreferenceStore::MoveAside(const std::string& reason) {
  db_.reset();
  std::error_code ec;
  if (!fs::exists(db_path_, ec)) {
    log_.Error("Preferences: cannot create " + db_path_.string() + ": " + reason);
    return;
  }
  fs::path aside = db_path_;
  aside += ".broken-" + Timestamp();
  fs::rename(db_path_, aside, ec);
  // The write-ahead log can hold commits that are not yet in the main file, so it moves along
  // under the matching name, which also keeps it away from the new database.
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path side = db_path_;
    side += suffix;
    fs::path side_aside = aside;
    side_aside += suffix;
    std::error_code ignored;
    if (fs::exists(side, ignored)) fs::rename(side, side_aside, ignored);
  }
  log_.Error("Preferences: " + db_path_.string() + " is damaged or not a preferences database (" +
             reason + "); kept it as " + aside.filename().string() +
             " and started a fresh store");
}

void PreferenceStore::MarkSecret(std::string key) {
  // The set holds keys loaded as plain text, and erase succeeds once per key, so marking a key
  // again does not rewrite it.
  if (stored_plain_secrets_.erase(key)) {
    // Stored in the clear by an earlier version: write it back encrypted.
    auto it = values_.find(key);
    // A dirty slot is already due for the next flush and a deleted one has nothing to seal.
    if (it != values_.end() && it->second.value && !it->second.dirty) {
      it->second.dirty = true;
      ++dirty_count_;
    }
  }
  secret_keys_.insert(std::move(key));
}

// An empty value means deletion. dirty_count_ grows only when a slot turns dirty, so setting one
// key twice before a flush counts as 1.
void PreferenceStore::Put(std::string_view key, std::optional<Value> value) {
  auto it = values_.find(key);
  if (it == values_.end()) it = values_.emplace(std::string(key), Slot{}).first;
  it->second.value = std::move(value);
  if (!it->second.dirty) {
    it->second.dirty = true;
    ++dirty_count_;
  }
}

// Null for an unknown key and for a deleted one awaiting its flush. The pointer leads into the
// slot, so use it before the map changes.
const PreferenceStore::Value* PreferenceStore::Find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() || !it->second.value ? nullptr : &*it->second.value;
}

// Types are not converted: after SetInt("level", 3), GetString("level", "x") returns "x".
std::string PreferenceStore::GetString(std::string_view key, std::string_view fallback) const {
  const Value* v = Find(key);
  if (const auto* s = v ? std::get_if<std::string>(v) : nullptr) return *s;
  return std::string(fallback);
}

int PreferenceStore::GetInt(std::string_view key, int fallback) const {
  const Value* v = Find(key);
  if (const auto* i = v ? std::get_if<int>(v) : nullptr) return *i;
  return fallback;
}

// Unlike GetString, this tells a stored empty text from an absent key.
std::optional<std::string> PreferenceStore::FindString(std::string_view key) const {
  const Value* v = Find(key);
  if (const auto* s = v ? std::get_if<std::string>(v) : nullptr) return *s;
  return std::nullopt;
}

std::optional<int> PreferenceStore::FindInt(std::string_view key) const {
  const Value* v = Find(key);
  if (const auto* i = v ? std::get_if<int>(v) : nullptr) return *i;
  return std::nullopt;
}

void PreferenceStore::SetString(std::string_view key, std::string_view value) {
  Put(key, Value(std::string(value)));
}

void PreferenceStore::SetInt(std::string_view key, int value) { Put(key, Value(value)); }

bool PreferenceStore::HasKey(std::string_view key) const { return Find(key) != nullptr; }

void PreferenceStore::DeleteKey(std::string_view key) { Put(key, std::nullopt); }

// With the slots gone, delete_all_ alone keeps the store dirty. Values set afterwards survive,
// because Flush empties the table before it writes slots.
void PreferenceStore::DeleteAll() {
  values_.clear();
  dirty_count_ = 0;
  stored_plain_secrets_.clear();
  delete_all_ = true;
}

std::vector<std::string> PreferenceStore::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [k, slot] : values_)
    if (slot.value) keys.push_back(k);
  return keys;
}

bool PreferenceStore::Flush() {
  if (!dirty()) return true;
  if (!db_) return false;
  if (!db_->Exec("BEGIN IMMEDIATE")) {
    // Another process holds the file: the changes wait for a later flush,
    // and the log says so once rather than every frame.
    if (!std::exchange(write_failing_, true))
      log_.Error("Preferences: cannot start writing, changes stay pending: " + db_->error());
    return false;
  }
  bool ok = true;
  // Must come before the upserts, or it would wipe the values set since DeleteAll.
  if (delete_all_) ok = db_->Exec("DELETE FROM prefs");
  SqliteStatement upsert(db_->handle(),
                         "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(key) DO UPDATE SET type = excluded.type, "
                         "value = excluded.value");
  SqliteStatement remove(db_->handle(), "DELETE FROM prefs WHERE key = ?1");
  ok = ok && upsert.ok() && remove.ok();
  std::vector<std::string> unsealable;
  // The loop stops at the first failure and leaves the dirty flags as they are, so a later flush
  // repeats the whole set.
  for (auto it = values_.begin(); ok && it != values_.end(); ++it) {
    if (!it->second.dirty) continue;
    const std::string& key = it->first;
    const auto& value = it->second.value;
    if (!value) {
      remove.BindText(1, key);
      ok = remove.Run();
      remove.Reset();
      continue;
    }
    upsert.BindText(1, key);
    if (const int* i = std::get_if<int>(&*value)) {
      upsert.BindInt(2, kStoredInt);
      upsert.BindInt(3, *i);
    } else if (IsSecret(key)) {
      // Without a usable key the text is left out rather than written in the clear, and the other
      // changes still commit. Reset drops the key already bound.
      if (!secrets_->ready()) {
        unsealable.push_back(key);
        upsert.Reset();
        continue;
      }
      std::vector<uint8_t> sealed = secrets_->Seal(std::get<std::string>(*value), key);
      upsert.BindInt(2, kStoredSealed);
      upsert.BindBlob(3, sealed.data(), sealed.size());
    } else {
      upsert.BindInt(2, kStoredText);
      upsert.BindText(3, std::get<std::string>(*value));
    }
    ok = upsert.Run();
    upsert.Reset();
  }
  if (ok) ok = db_->Exec("COMMIT");
  if (!ok) {
    // The message is taken before ROLLBACK can replace it.
    log_.Error("Preferences: writing failed, changes stay pending: " + db_->error());
    db_->Exec("ROLLBACK");
    return false;
  }
  if (std::exchange(write_failing_, false)) log_.Info("Preferences: writing works again");
  for (const std::string& key : unsealable)
    log_.Error("Preferences: \"" + key + "\" is kept for this run only: it cannot be encrypted");
  // Safe to forget the changes only after the commit. Deleted slots have done their work and leave
  // the map; erase returns the next iterator, so the loop does not advance twice.
  for (auto it = values_.begin(); it != values_.end();) {
    it->second.dirty = false;
    it = it->second.value ? std::next(it) : values_.erase(it);
  }
  dirty_count_ = 0;
  delete_all_ = false;
  return true;
}

}  // namespace platform
