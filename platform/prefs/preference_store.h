// PreferenceStore: the persistent key-value store of text and integer values.
//
// Sets change memory only; Flush writes every change in one SQLite
// transaction (WAL, synchronous=FULL) and reports success only after the
// commit, so a killed process keeps everything flushed before. Keys marked
// secret are kept encrypted at rest (see SecretBox); a plain value left by an
// earlier version is read as it is and written back encrypted on the next
// flush.
//
// Opening tells damage from a busy file. Only a file that is definitely
// damaged (not a database, corrupt, failing its quick check) or someone
// else's (a foreign application id) is moved aside and replaced by a fresh
// store. A file that another process holds locked is waited for; if it
// stays locked (or cannot be opened for another reason), the run keeps its
// values in memory only and never touches the file. While the file is
// open, a flush that finds it locked keeps its changes pending for the next
// one. The first start creates the table and the id in one transaction.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class Logger;
class SecretBox;
class SqliteDatabase;

struct PreferenceStoreOptions {
  // How long opening waits for another process's lock.
  int open_wait_ms = 3000;
  // How long a flush waits before it leaves its changes for the next one
  // (the engine flushes every frame).
  int write_wait_ms = 20;
};

class PreferenceStore {
 public:
  // `folder` holds the database and the device key.
  PreferenceStore(std::filesystem::path folder, Logger& log, PreferenceStoreOptions options = {});
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  // Values of these keys are encrypted at rest.
  void MarkSecret(std::string key);
  bool IsSecret(std::string_view key) const { return secret_keys_.count(key) != 0; }

  std::string GetString(std::string_view key, std::string_view fallback = {}) const;
  // The value of a key if it holds one of that type.
  std::optional<std::string> FindString(std::string_view key) const;
  std::optional<int> FindInt(std::string_view key) const;
  int GetInt(std::string_view key, int fallback = 0) const;
  void SetString(std::string_view key, std::string_view value);
  void SetInt(std::string_view key, int value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Writes pending changes; false (with a log line) if they could not be
  // committed, in which case they stay pending.
  bool Flush();
  bool dirty() const { return delete_all_ || dirty_count_ > 0; }

  const std::filesystem::path& databasePath() const { return db_path_; }
  // False when this run keeps its values in memory only.
  bool persistent() const { return db_ != nullptr; }
  // Keys in order, for tools and the UI driver (values of secret keys are
  // not exposed here).
  std::vector<std::string> Keys() const;

 private:
  using Value = std::variant<std::string, int>;
  // A key's value in memory; a deleted key stays as an empty slot until the
  // next flush has removed it from disk.
  struct Slot {
    std::optional<Value> value;
    bool dirty = false;
  };
  enum class Outcome { kOpen, kDamaged, kUnavailable };
  struct OpenResult {
    Outcome outcome;
    std::string reason;
  };
  void Put(std::string_view key, std::optional<Value> value);
  const Value* Find(std::string_view key) const;
  void Open();
  OpenResult OpenDatabase();
  OpenResult CreateSchema();
  bool IsHalfMadeStore();
  OpenResult LoadAll();
  OpenResult Failure() const;
  void MoveAside(const std::string& reason);

  std::filesystem::path folder_;
  std::filesystem::path db_path_;
  Logger& log_;
  PreferenceStoreOptions options_;
  bool write_failing_ = false;
  std::unique_ptr<SqliteDatabase> db_;
  std::unique_ptr<SecretBox> secrets_;
  std::set<std::string, std::less<>> secret_keys_;
  std::map<std::string, Slot, std::less<>> values_;
  size_t dirty_count_ = 0;
  std::set<std::string, std::less<>> stored_plain_secrets_;
  bool delete_all_ = false;
};

}  // namespace platform
