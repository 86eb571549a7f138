// A real HTTP(S) server on 127.0.0.1 for tests of the network code, running
// on a thread of the test process.
#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace testing_support {

class TestHttpServer {
 public:
  TestHttpServer();
  // HTTPS with this certificate and key (PEM files).
  TestHttpServer(const std::string& cert_file, const std::string& key_file);
  ~TestHttpServer();

  httplib::Server& server() { return *server_; }
  // Binds a free port and starts serving; returns the port.
  int Start();
  void Stop();
  std::string Url(const std::string& path) const;
  int requests() const { return requests_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool https_ = false;
  std::atomic<int> requests_{0};
};

// Accepts one connection on 127.0.0.1, keeps the request's head (request
// line and headers, as sent) and answers a fixed response.
class RawRequestCapture {
 public:
  explicit RawRequestCapture(std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  ~RawRequestCapture();
  std::string Url(const std::string& path) const;
  // The request's head once it has arrived (waits for the server thread).
  std::string Head();

 private:
  int listener_ = -1;
  int port_ = 0;
  std::string response_;
  std::string head_;
  std::thread thread_;
};

}  // namespace testing_support
