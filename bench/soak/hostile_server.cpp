/*
 * Serves answers that are too large, too slow, too deeply nested, broken off or redirected
 * elsewhere, to show how a client copes. The constructor builds the big bodies in memory; Start
 * then makes the certificates, sets the routes, binds both ports and runs one listening thread per
 * server. Each route ends in Serve, which picks the answer by case name: the HTTP routes take it
 * from the address, the devices route from a member guarded by the mutex. The bodies are read
 * without a lock, so they must not change once Start has run.
 */
#include "bench/soak/hostile_server.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "server/certificates.h"
#include "tools/content/gzip_stream.h"

namespace fs = std::filesystem;

namespace sculptora::soak {

namespace {

constexpr uint64_t kAcceptedContent = 500ull << 20;


// A catalogue of figures just under `size` bytes.
std::string Catalogue(uint64_t size) {
  std::string out = R"({"user":{"username":"soak","first_name":"","last_name":"","middle_name":"","email":""},)"
                    R"("personModels":[)";
  // The 400 bytes spare cover one more entry, about 320 bytes with five-digit numbers, and the
  // closing text, so the result stays below the size asked for.
  for (int i = 0; out.size() + 400 < size; ++i) {
    if (i) out += ",";
    out += R"({"name":"figure)" + std::to_string(i) + R"(","is_raw":1,"scan_id":")" + std::to_string(i) +
           R"(","kivo_asset_url":"https://shop.example/content/figures/f)" + std::to_string(i) +
           R"(.obj","title":"Figure number )" + std::to_string(i) + std::string(120, '.') +
           R"(","preview_url":"https://shop.example/previews/p.jpg"})";
  }
  return out + R"(],"environmentModels":[]})";
}

std::string DevicesList(uint64_t size) {
  std::string out = R"({"list":[)";
  // An entry takes 21 bytes with its comma. Counting from 100000 keeps the numbers at six digits
  // and each name different.
  for (int i = 0; out.size() + 40 < size; ++i) {
    if (i) out += ",";
    out += "\"samsung SM-G" + std::to_string(100000 + i) + "\"";
  }
  return out + "]}";
}

// Writes `total` bytes in 64 KB pieces, as long as the client reads.
bool StreamPiece(size_t offset, size_t total, httplib::DataSink& sink) {
  static const std::string piece(64 << 10, 'x');
  // Clips the last piece: of 100 KB, 64 go first and then 36. The offset must not exceed the
  // total, or the unsigned difference wraps round.
  size_t n = std::min(piece.size(), total - offset);
  return sink.write(piece.data(), n);
}

}  // namespace

HostileServer::HostileServer(fs::path work_dir) : work_dir_(std::move(work_dir)) {
  catalogue_ = Catalogue(30u << 20);          // within the sign-in limit of 32 MB
  devices_list_ = DevicesList(1000u << 10);   // within the devices limit of 1 MB
  // Opening brackets only, so a parser that recurses goes one level deeper with each byte.
  nested_sign_in_ = std::string(30u << 20, '[');
  nested_devices_ = std::string(900u << 10, '[');
  gzip_bomb_ = content::GzipOfRepeats(std::string(1 << 20, '\0'), 1ull << 30);  // 1 GB of zeros, about 1 MB
  fs::create_directories(work_dir_);
  std::ofstream(work_dir_ / "catalogue.json", std::ios::binary) << catalogue_;
  std::ofstream(work_dir_ / "devices.json", std::ios::binary) << devices_list_;
}

HostileServer::~HostileServer() {
  // Both servers must stop before the joins, since the threads return only when listening ends.
  // The pointers are null if Start was not reached.
  for (httplib::Server* s : {http_.get(), static_cast<httplib::Server*>(https_.get())})
    if (s) s->stop();
  if (http_thread_.joinable()) http_thread_.join();
  if (https_thread_.joinable()) https_thread_.join();
}

std::string HostileServer::caFile() const {
  return shop::CertificatePaths(work_dir_ / "tls").ca_cert.string();
}

void HostileServer::SetDevicesCase(std::string name) {
  std::lock_guard lock(mutex_);
  devices_case_ = std::move(name);
}

uint64_t HostileServer::AcceptedSize(Use use) const {
  switch (use) {
    case Use::kSignIn: return catalogue_.size();
    case Use::kDevices: return devices_list_.size();
    case Use::kContent: return kAcceptedContent;
  }
  return 0;
}

fs::path HostileServer::AcceptedFile(Use use) const {
  return work_dir_ / (use == Use::kSignIn ? "catalogue.json" : "devices.json");
}

uint64_t HostileServer::CutShortSent(Use use) {
  // Even doubled, the sign-in (20 MB) and devices (800 KB) lengths stay within their limits of 32
  // MB and 1 MB, so the announced size alone gives no ground to refuse them.
  return use == Use::kDevices ? 400u << 10 : use == Use::kSignIn ? 10u << 20 : 5u << 20;
}

uint64_t HostileServer::NestedSize(Use use) const {
  return use == Use::kSignIn ? nested_sign_in_.size() : nested_devices_.size();
}

bool HostileServer::Start(std::string& error) {
  // The certificate files must be there before the HTTPS server is constructed from them.
  if (!shop::EnsureLocalCertificates(work_dir_ / "tls", error)) return false;
  auto files = shop::CertificatePaths(work_dir_ / "tls");
  http_ = std::make_unique<httplib::Server>();
  https_ = std::make_unique<httplib::SSLServer>(files.server_cert.c_str(), files.server_key.c_str());
  http_->Post(R"(/case/([a-z-]+)/wp-admin/admin-ajax\.php)",
              [this](const httplib::Request& q, httplib::Response& r) { Serve(Use::kSignIn, q.matches[1], r); });
  http_->Get(R"(/case/([a-z-]+))",
             [this](const httplib::Request& q, httplib::Response& r) { Serve(Use::kContent, q.matches[1], r); });
  https_->Get("/devices_obj.json", [this](const httplib::Request&, httplib::Response& r) {
    std::string name;
    {
      // The name is copied and the lock dropped before serving, so an endless answer does not
      // block SetDevicesCase.
      std::lock_guard lock(mutex_);
      name = devices_case_;
    }
    Serve(Use::kDevices, name, r);
  });
  for (httplib::Server* s : {http_.get(), static_cast<httplib::Server*>(https_.get())}) {
    s->set_keep_alive_timeout(1);
    s->set_write_timeout(300);  // a trickle to a slow reader must not end by itself
  }
  http_port_ = http_->bind_to_any_port("127.0.0.1");
  https_port_ = https_->bind_to_any_port("127.0.0.1");
  if (http_port_ <= 0 || https_port_ <= 0) {
    error = "cannot bind the hostile servers";
    return false;
  }
  http_thread_ = std::thread([this] { http_->listen_after_bind(); });
  https_thread_ = std::thread([this] { https_->listen_after_bind(); });
  // Waits until both servers run, so the caller can send requests at once and the destructor's
  // stop() finds something to stop.
  while (!http_->is_running() || !https_->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void HostileServer::Serve(Use use, const std::string& name, httplib::Response& r) {
  // Not a compressible type: the server would gzip it on the fly, and its
  // compressor would hold back a trickle until it is a stall.
  const char* type = "application/octet-stream";
  if (name == "stall") {
    // Announces 1 MB but sends 10 bytes. After that the offset stays at 10, and each call only
    // sleeps and checks that the client is still there.
    r.set_content_provider(1 << 20, type, [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) sink.write("[         ", 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return sink.is_writable();
    });
  } else if (name == "trickle") {
    // About 2 KB/s: above the low-speed floor of 1 KB/s, never done.
    r.set_chunked_content_provider(type, [](size_t, httplib::DataSink& sink) {
      sink.write("          ", 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return sink.is_writable();
    });
  } else if (name == "huge") {
    // The 2 GB come from one shared 64 KB piece, so the size costs the server no memory.
    const size_t total = size_t{2} << 30;
    r.set_content_provider(total, type, [total](size_t offset, size_t, httplib::DataSink& sink) {
      return StreamPiece(offset, total, sink);
    });
  } else if (name == "nested") {
    r.set_content(use == Use::kSignIn ? nested_sign_in_ : nested_devices_, type);
  } else if (name == "no-length") {
    r.set_chunked_content_provider(type, [](size_t offset, httplib::DataSink& sink) {
      // The total moves along with the offset, so each call sends a full piece; the end is never
      // signalled and the answer lasts until the client leaves.
      return StreamPiece(offset, offset + (64 << 10), sink);
    });
  } else if (name == "gzip-bomb") {
    // Set by hand because the body is already compressed.
    r.set_header("Content-Encoding", "gzip");
    r.set_content(gzip_bomb_, "application/octet-stream");
  } else if (name == "cut-short") {
    const size_t sent = CutShortSent(use);
    r.set_content_provider(2 * sent, type, [sent](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset >= sent) return false;  // drops the connection half-way
      return StreamPiece(offset, sent, sink);
    });
  } else if (name == "redirect-file") {
    r.set_redirect("file:///etc/passwd");
  } else if (name == "redirect-ftp") {
    r.set_redirect("ftp://127.0.0.1:21/etc/passwd");
  } else if (name == "redirect-gopher") {
    r.set_redirect("gopher://127.0.0.1:70/");
  } else if (name == "redirect-loop") {
    r.set_redirect("/case/redirect-loop");
  } else if (name == "accepted" || name == "accepted-no-length") {
    const bool announced = name == "accepted";
    if (use == Use::kContent) {
      const size_t total = kAcceptedContent;
      // Serves both variants. The end check matters for the chunked one, which must signal its own
      // end; with an announced length the server stops asking at the total.
      auto stream = [total](size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
          sink.done();
          return true;
        }
        return StreamPiece(offset, total, sink);
      };
      if (announced) {
        r.set_content_provider(total, type, [stream](size_t offset, size_t, httplib::DataSink& sink) {
          return stream(offset, sink);
        });
      } else {
        r.set_chunked_content_provider(type, stream);
      }
      return;
    }
    const std::string& body = use == Use::kSignIn ? catalogue_ : devices_list_;
    if (announced) {
      r.set_content(body, "application/octet-stream");
    } else {
      // The provider runs after Serve has returned, so the reference must be to a member and not
      // to a local copy. The members outlive it because the destructor joins the threads first.
      r.set_chunked_content_provider("application/octet-stream", [&body](size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
          sink.done();
          return true;
        }
        return sink.write(body.data() + offset, std::min<size_t>(64 << 10, body.size() - offset));
      });
    }
  } else {
    // A misspelt case name, also one given to SetDevicesCase, shows up as a 404.
    r.status = 404;
  }
}

}  // namespace sculptora::soak
