/*
 * Stores accounts and sign-in sessions in one SQLite file and answers whether a password or a
 * session token belongs to an account. One mutex covers the connection: the public methods that
 * run statements take it, and the private lookup relies on its caller holding it. Passwords are
 * hashed and verified outside that lock, since this is slow by design. A constructor that fails
 * drops the database, so ok() must be checked before accounts or sessions are used.
 */
#include "server/shop_database.h"

#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"
#include "platform/prefs/sqlite_database.h"

namespace sculptora::shop {

using platform::SqliteStatement;

// Empty when the random source fails. Three bytes become four characters, so 12 bytes give 16 and
// 32 give 43, the padding being left off.
std::string RandomText(size_t bytes) {
  std::string raw(bytes, '\0');
  if (!platform::FillRandom(raw.data(), raw.size())) return {};
  return platform::Base64Encode(raw, platform::Base64Variant::kUrlSafeNoPadding);
}

ShopDatabase::ShopDatabase(const std::filesystem::path& file, bool fast_hashing)
    : db_(std::make_unique<platform::SqliteDatabase>(file)), fast_hashing_(fast_hashing) {
  if (sodium_init() < 0 || !db_->ok()) {
    db_.reset();
    return;
  }
  ::chmod(file.c_str(), 0600);
  db_->QueryText("PRAGMA journal_mode=WAL");
  db_->Exec(
      "CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY, login TEXT UNIQUE NOT NULL, "
      "email TEXT UNIQUE NOT NULL, password_hash TEXT NOT NULL, first_name TEXT NOT NULL, "
      "last_name TEXT NOT NULL, middle_name TEXT NOT NULL, catalogue TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, account_id INTEGER NOT NULL, "
      "expires INTEGER NOT NULL);");
}

ShopDatabase::~ShopDatabase() = default;

bool ShopDatabase::ok() const { return db_ != nullptr; }

bool ShopDatabase::empty() const {
  std::lock_guard lock(mutex_);
  auto n = db_ ? db_->QueryText("SELECT count(*) FROM accounts") : std::nullopt;
  return !n || *n == "0";
}

std::optional<int64_t> ShopDatabase::AddAccount(const NewAccount& a, std::string& error) {
  char hash[crypto_pwhash_STRBYTES];
  // The cost is written into the hash text itself, so accounts made at either setting verify with
  // the same call.
  unsigned long long ops = fast_hashing_ ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  size_t mem = fast_hashing_ ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  if (crypto_pwhash_str(hash, a.password.data(), a.password.size(), ops, mem) != 0) {
    error = "out of memory hashing the password";
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  SqliteStatement insert(db_->handle(),
                         "INSERT INTO accounts (login, email, password_hash, first_name, last_name, "
                         "middle_name, catalogue) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  insert.BindText(1, a.login);
  insert.BindText(2, a.email);
  insert.BindText(3, hash);
  insert.BindText(4, a.first_name);
  insert.BindText(5, a.last_name);
  insert.BindText(6, a.middle_name);
  insert.BindText(7, a.catalogue);
  // Fails on a login or e-mail already taken, as both columns are UNIQUE; the database's message
  // goes to the caller.
  if (!insert.Run()) {
    error = db_->error();
    return std::nullopt;
  }
  // Still under the lock: another insert on this connection would change the last row id.
  return sqlite3_last_insert_rowid(db_->handle());
}

// Needs mutex_ held, as std::mutex cannot be locked twice by one thread. The statement must take
// one parameter and select id, login, email, first, last and middle name and catalogue in that
// order, because columns are read by position.
std::optional<Account> ShopDatabase::AccountWhere(const char* sql, const std::string& key) const {
  SqliteStatement q(db_->handle(), sql);
  q.BindText(1, key);
  if (!q.Step()) return std::nullopt;
  Account a;
  a.id = q.ColumnInt(0);
  a.login = q.ColumnText(1);
  a.email = q.ColumnText(2);
  a.first_name = q.ColumnText(3);
  a.last_name = q.ColumnText(4);
  a.middle_name = q.ColumnText(5);
  a.catalogue = q.ColumnText(6);
  return a;
}

std::optional<Account> ShopDatabase::CheckPassword(const std::string& login,
                                                   const std::string& password) const {
  std::string hash;
  std::optional<Account> account;
  {
    std::lock_guard lock(mutex_);
    SqliteStatement q(db_->handle(),
                      "SELECT password_hash FROM accounts WHERE login = ?1 OR email = ?1");
    q.BindText(1, login);
    if (q.Step()) hash = q.ColumnText(0);
    account = AccountWhere(
        "SELECT id, login, email, first_name, last_name, middle_name, catalogue FROM accounts "
        "WHERE login = ?1 OR email = ?1",
        login);
  }
  if (!account || hash.empty() ||
      crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0)
    return std::nullopt;
  return account;
}

std::string ShopDatabase::OpenSession(int64_t account_id, int64_t seconds) {
  std::string token = RandomText(32);
  std::lock_guard lock(mutex_);
  SqliteStatement insert(db_->handle(),
                         "INSERT INTO sessions (token, account_id, expires) VALUES (?1, ?2, ?3)");
  insert.BindText(1, token);
  insert.BindInt(2, account_id);
  // Kept as an absolute time in seconds, so a session outlives a restart of the server.
  insert.BindInt(3, static_cast<int64_t>(std::time(nullptr)) + seconds);
  return insert.Run() ? token : std::string();
}

std::optional<Account> ShopDatabase::SessionAccount(const std::string& token) const {
  if (token.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(), "SELECT account_id, expires FROM sessions WHERE token = ?1");
  q.BindText(1, token);
  // A session still counts in the second it expires: with expires 1000 it is live at 1000 and gone
  // at 1001. Expired rows are passed over here, not deleted.
  if (!q.Step() || q.ColumnInt(1) < static_cast<int64_t>(std::time(nullptr))) return std::nullopt;
  return AccountWhere(
      "SELECT id, login, email, first_name, last_name, middle_name, catalogue FROM accounts "
      "WHERE id = CAST(?1 AS INTEGER)",
      std::to_string(q.ColumnInt(0)));
}

void ShopDatabase::EndSession(const std::string& token) {
  std::lock_guard lock(mutex_);
  SqliteStatement del(db_->handle(), "DELETE FROM sessions WHERE token = ?1");
  del.BindText(1, token);
  del.Run();
}

}  // namespace sculptora::shop
