// A small RAII layer over SQLite: a connection and prepared statements.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  void BindText(int index, std::string_view text);
  void BindInt(int index, int64_t value);
  void BindBlob(int index, const void* data, size_t size);
  // True while a row is available; errors end the iteration (see error()).
  bool Step();
  // Runs to completion; false on error.
  bool Run();
  void Reset();

  int ColumnType(int column) const;
  int64_t ColumnInt(int column) const;
  std::string ColumnText(int column) const;
  std::vector<uint8_t> ColumnBlob(int column) const;
  int lastResult() const { return last_result_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int last_result_ = 0;
};

class SqliteDatabase {
 public:
  // Opens (creating if needed); check ok() and error(). The database and
  // its -wal and -shm files are private to the user (mode 0600): SQLite
  // gives the side files the database file's mode, so the file is made
  // before SQLite sees it, and files made by earlier versions are narrowed.
  explicit SqliteDatabase(const std::filesystem::path& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  bool ok() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }
  bool Exec(std::string_view sql);
  // First column of the first row of a query, as text.
  std::optional<std::string> QueryText(std::string_view sql);
  std::string error() const;
  // The primary result code of the last failure (SQLITE_BUSY, SQLITE_CORRUPT ...).
  int errorCode() const;
  // How long a statement waits for another connection's lock.
  void SetBusyTimeout(int milliseconds);

 private:
  sqlite3* db_ = nullptr;
  std::string open_error_;
  int open_code_ = 0;
};

}  // namespace platform
