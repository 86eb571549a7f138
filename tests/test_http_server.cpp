/*
 * Serves HTTP or HTTPS on a loopback port and, separately, captures the head of a single raw
 * request. TestHttpServer binds first and then listens on its own thread; Start() returns once the
 * server is running, and Url() needs the port it sets. RawRequestCapture uses bare sockets: its
 * thread fills head_, and Head() joins that thread before reading, so no lock is needed.
 */
#include "test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()) {}

TestHttpServer::TestHttpServer(const std::string& cert_file, const std::string& key_file)
    : server_(std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str())),
      https_(true) {}

TestHttpServer::~TestHttpServer() { Stop(); }

int TestHttpServer::Start() {
  server_->set_keep_alive_timeout(1);
  // Runs before routing, so requests without a matching route are counted too. Unhandled passes
  // the request on to the normal routes.
  server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++requests_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

void TestHttpServer::Stop() {
  // The joinable check lets the destructor call Stop() again after a test has already done so.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string TestHttpServer::Url(const std::string& path) const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

RawRequestCapture::RawRequestCapture(std::string response) : response_(std::move(response)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the system picks a free one; getsockname reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  ::listen(listener_, 1);
  thread_ = std::thread([this] {
    int c = ::accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    char buf[4096];
    std::string got;
    // The head can arrive in several pieces, so reading goes on until the blank line that ends it,
    // or until the peer closes.
    while (got.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    head_ = got.substr(0, got.find("\r\n\r\n"));
    ::send(c, response_.data(), response_.size(), 0);
    ::close(c);
  });
}

// The shutdown wakes a thread still waiting in accept when no client ever came; without it the
// join would hang.
RawRequestCapture::~RawRequestCapture() {
  ::shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::string RawRequestCapture::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string RawRequestCapture::Head() {
  if (thread_.joinable()) thread_.join();
  return head_;
}

}  // namespace testing_support
