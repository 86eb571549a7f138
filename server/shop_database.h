// ShopDatabase: the local shop's accounts and sign-in sessions in SQLite.
// Passwords are kept as libsodium password hashes; a session is a random
// token that the site's sign-in cookie carries. Safe to use from the
// server's request threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class SqliteDatabase;
}

namespace sculptora::shop {

struct Account {
  int64_t id = 0;
  std::string login;
  std::string email;
  std::string first_name;
  std::string last_name;
  std::string middle_name;
  std::string catalogue;  // which catalogue file the account sees
};

struct NewAccount {
  std::string login;
  std::string email;
  std::string password;
  std::string first_name, last_name, middle_name;
  std::string catalogue;
};

class ShopDatabase {
 public:
  // `fast_hashing` uses the smallest hashing cost (for tests only).
  ShopDatabase(const std::filesystem::path& file, bool fast_hashing = false);
  ~ShopDatabase();

  bool ok() const;
  bool empty() const;
  std::optional<int64_t> AddAccount(const NewAccount& account, std::string& error);
  // By login or e-mail; null when unknown or the password does not match.
  std::optional<Account> CheckPassword(const std::string& login, const std::string& password) const;
  // A new session for the account; its token, good for `seconds`.
  std::string OpenSession(int64_t account_id, int64_t seconds);
  // The account of a live session.
  std::optional<Account> SessionAccount(const std::string& token) const;
  void EndSession(const std::string& token);

 private:
  std::optional<Account> AccountWhere(const char* sql, const std::string& key) const;

  std::unique_ptr<platform::SqliteDatabase> db_;
  bool fast_hashing_;
  mutable std::mutex mutex_;
};

// Random text for passwords and tokens: `bytes` random bytes as URL-safe
// Base64 without padding.
std::string RandomText(size_t bytes);

}  // namespace sculptora::shop
