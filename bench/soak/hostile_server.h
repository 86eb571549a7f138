// Local servers that misbehave on purpose, one case per address: over HTTP
// for sign-ins (POST /case/NAME/wp-admin/admin-ajax.php) and content (GET
// /case/NAME), over HTTPS with a local authority for the devices list (GET
// /devices_obj.json, answering as the case last set).
//
// Cases: stall, trickle, huge, nested, no-length, gzip-bomb, cut-short,
// redirect-file, redirect-ftp, redirect-gopher, redirect-loop, accepted,
// accepted-no-length.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <httplib.h>

namespace sculptora::soak {

enum class Use { kSignIn, kDevices, kContent };

class HostileServer {
 public:
  explicit HostileServer(std::filesystem::path work_dir);
  ~HostileServer();

  bool Start(std::string& error);
  std::string httpBase() const { return "http://127.0.0.1:" + std::to_string(http_port_); }
  int httpsPort() const { return https_port_; }
  std::string caFile() const;
  void SetDevicesCase(std::string name);

  // The accepted answers: their size, and (sign-in and devices) a file
  // holding them, for measuring what reading them costs.
  uint64_t AcceptedSize(Use use) const;
  std::filesystem::path AcceptedFile(Use use) const;
  // How far a nested answer goes, by use.
  uint64_t NestedSize(Use use) const;
  // A cut-short answer announces twice what it sends.
  static uint64_t CutShortSent(Use use);

 private:
  void Serve(Use use, const std::string& name, httplib::Response& r);

  std::filesystem::path work_dir_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<httplib::SSLServer> https_;
  std::thread http_thread_, https_thread_;
  int http_port_ = 0, https_port_ = 0;
  std::mutex mutex_;
  std::string devices_case_ = "accepted";
  std::string catalogue_, devices_list_, gzip_bomb_;
  std::string nested_sign_in_, nested_devices_;
};

}  // namespace sculptora::soak
