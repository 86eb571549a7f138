/*
 * Wraps an SQLite connection and its prepared statements so that both are released by their
 * destructors. A statement is prepared on construction, then bound, stepped or run, and reset
 * before it is bound again. Failures come back as false or nullopt, with the code and text kept
 * for the caller to ask for.
 */
#include "platform/prefs/sqlite_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
  // The length is passed along, so the text needs no terminating zero.
  if (!db_ || sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_,
                                 nullptr) != SQLITE_OK) {
    last_result_ = db_ ? sqlite3_errcode(db_) : SQLITE_MISUSE;
    stmt_ = nullptr;
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go before the statement
// runs. Parameters count from 1, result columns from 0.
void SqliteStatement::BindText(int index, std::string_view text) {
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::BindInt(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
}

void SqliteStatement::BindBlob(int index, const void* data, size_t size) {
  sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
}

// False means either the end or an error; lastResult tells them apart.
bool SqliteStatement::Step() {
  if (!stmt_) return false;
  last_result_ = sqlite3_step(stmt_);
  return last_result_ == SQLITE_ROW;
}

bool SqliteStatement::Run() {
  if (!stmt_) return false;
  while ((last_result_ = sqlite3_step(stmt_)) == SQLITE_ROW) {
  }
  return last_result_ == SQLITE_DONE;
}

// sqlite3_reset alone keeps the old bindings; clearing them turns each parameter back to NULL.
void SqliteStatement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// Ask before reading the column, since a converting read leaves its type undefined.
int SqliteStatement::ColumnType(int column) const { return sqlite3_column_type(stmt_, column); }

int64_t SqliteStatement::ColumnInt(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string SqliteStatement::ColumnText(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  // Asked after the text, so it is the size of the converted UTF-8 form; using it keeps embedded
  // zero bytes.
  int size = sqlite3_column_bytes(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
              : std::string();
}

std::vector<uint8_t> SqliteStatement::ColumnBlob(int column) const {
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
  int size = sqlite3_column_bytes(stmt_, column);
  // SQLite gives a null pointer for a zero-length blob, which becomes an empty vector.
  return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

namespace {

void MakePrivate(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  // The mode passed to open applies only to a file it creates, so existing files need chmod.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::string file = path.string() + suffix;
    ::chmod(file.c_str(), 0600);  // absent side files are fine
  }
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path) {
  MakePrivate(path);
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails; its message must be copied
    // before the close.
    open_error_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    open_code_ = rc & 0xff;
    sqlite3_close(db_);
    db_ = nullptr;
  } else {
    sqlite3_busy_timeout(db_, 2000);
  }
}

// The mask drops the extended part of a code: 267 & 0xff is 11, SQLITE_CORRUPT.
int SqliteDatabase::errorCode() const { return db_ ? sqlite3_errcode(db_) & 0xff : open_code_; }

void SqliteDatabase::SetBusyTimeout(int milliseconds) {
  if (db_) sqlite3_busy_timeout(db_, milliseconds);
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

bool SqliteDatabase::Exec(std::string_view sql) {
  if (!db_) return false;
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  std::string text(sql);
  return sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Nullopt stands for an error and for a result without rows alike; a NULL column reads as empty
// text.
std::optional<std::string> SqliteDatabase::QueryText(std::string_view sql) {
  SqliteStatement stmt(db_, sql);
  if (!stmt.ok() || !stmt.Step()) return std::nullopt;
  return stmt.ColumnText(0);
}

std::string SqliteDatabase::error() const {
  if (!db_) return open_error_;
  return sqlite3_errmsg(db_);
}

}  // namespace platform
