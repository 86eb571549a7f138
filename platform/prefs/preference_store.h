// PreferenceStore: the persistent key-value store of text and integer values.
//
// Sets change memory only; Flush writes every change in one SQLite
// transaction (WAL, synchronous=FULL) and reports success only after the
// commit, so a killed process keeps everything flushed before. Keys marked
// secret are kept encrypted at rest (see SecretBox); a plain value left by an
// earlier version is read as it is and written back encrypted on the next
// flush. A database that is damaged or not ours is moved aside and replaced
// by a fresh store.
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

class PreferenceStore {
 public:
  // `folder` holds the database and the device key.
  PreferenceStore(std::filesystem::path folder, Logger& log);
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
  void Put(std::string_view key, std::optional<Value> value);
  const Value* Find(std::string_view key) const;
  void Open();
  bool OpenDatabase();
  bool LoadAll();
  void MoveAside(const std::string& reason);

  std::filesystem::path folder_;
  std::filesystem::path db_path_;
  Logger& log_;
  std::unique_ptr<SqliteDatabase> db_;
  std::unique_ptr<SecretBox> secrets_;
  std::set<std::string, std::less<>> secret_keys_;
  std::map<std::string, Slot, std::less<>> values_;
  size_t dirty_count_ = 0;
  std::set<std::string, std::less<>> stored_plain_secrets_;
  bool delete_all_ = false;
};

}  // namespace platform
