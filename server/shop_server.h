// ShopServer: the local shop that the app runs and is tested against, on
// 127.0.0.1. Over HTTP it answers the two sign-in requests with catalogues,
// serves the sign-in page and the account and product pages, and the
// content (figures, environment packages, previews, avatar packages); over
// HTTPS it serves the supported-devices list.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/content_files.h"
#include "server/shop_database.h"

namespace httplib {
class Server;
class SSLServer;
}  // namespace httplib

namespace sculptora::shop {

struct ShopOptions {
  int port = 8080;          // 0: any free port
  int devices_port = 8088;  // 0: any free port; -1: no devices server
  std::filesystem::path data_dir;
  std::filesystem::path content_dir;
  bool fast_hashing = false;  // for tests
};

// A sign-in request as the server saw it (kept in memory for tests; never
// logged).
struct SeenRequest {
  std::string method;
  std::string path;
  std::string action;  // the "action" parameter, if any
  std::string body;
  bool has_cookie = false;
  std::string cookie;
};

// A demo account made at set-up, with the preset the app may use.
struct DemoAccount {
  std::string preset;  // "guest", "developer1", "developer2"
  std::string login;
  std::string password;
  std::string token;  // Base64 of the sign-in cookie's name=value
};

class ShopServer {
 public:
  static constexpr const char* kCookieName = "sculptora_logged_in";

  explicit ShopServer(ShopOptions options);
  ~ShopServer();
  ShopServer(const ShopServer&) = delete;
  ShopServer& operator=(const ShopServer&) = delete;

  // Makes the data (database, demo accounts, certificates) when missing,
  // binds the ports and starts serving.
  bool Start(std::string& error);
  void Stop();

  int port() const { return port_; }
  int devicesPort() const { return devices_port_; }
  std::string baseUrl() const;
  const std::vector<DemoAccount>& demoAccounts() const { return demo_; }
  std::filesystem::path caFile() const;
  ShopDatabase& database() { return *db_; }
  // The content folder as served (faults for tests, the requests seen).
  ContentFiles& content() { return *content_; }
  // Settings for the app that point at this server.
  nlohmann::ordered_json AppSettings() const;
  // Requests seen for a path (without its query).
  int RequestCount(const std::string& path) const;
  // The sign-in requests so far.
  std::vector<SeenRequest> SeenRequests() const;
  // A new session cookie's Base64 token for an account (tests, presets).
  std::string TokenFor(int64_t account_id, int64_t seconds);

 private:
  bool SetUpData(std::string& error);
  void Routes();
  std::string Catalogue(const Account* account) const;

  ShopOptions options_;
  std::unique_ptr<ShopDatabase> db_;
  std::unique_ptr<ContentFiles> content_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<httplib::SSLServer> https_;
  std::thread http_thread_, https_thread_;
  int port_ = 0;
  int devices_port_ = 0;
  std::vector<DemoAccount> demo_;
  mutable std::mutex counts_mutex_;
  std::map<std::string, int> counts_;
  std::vector<SeenRequest> seen_;
};

}  // namespace sculptora::shop
