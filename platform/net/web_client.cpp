#include "platform/net/web_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/core/settings.h"
#include "platform/formats/asset_package.h"
#include "platform/formats/image_codec.h"
#include "platform/resource/texture.h"

namespace platform {

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

CURLM* Multi(void* p) { return static_cast<CURLM*>(p); }
CURLSH* Share(void* p) { return static_cast<CURLSH*>(p); }

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The wait holds its request weakly too, so that the request goes with the
// task that awaits it.
WaitUntil DoneOrAbandoned(const std::shared_ptr<WebRequest>& request) {
  return WaitUntil{[weak = std::weak_ptr<WebRequest>(request)] {
    auto r = weak.lock();
    return !r || r->isDone();
  }};
}

}  // namespace

float WebRequest::downloadProgress() const {
  if (isDone()) return 1.0f;
  if (expected_ == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(downloaded_) / static_cast<float>(expected_));
}

std::string WebRequest::responseHeader(std::string_view name) const {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = response_headers_.find(key);
  return it == response_headers_.end() ? std::string() : it->second;
}

WebLimits WebLimits::FromSettings(const Settings& settings) {
  // Values out of range fall back to the defaults rather than switching a
  // limit off; only the average-speed floor may be set to 0 (off).
  auto at_least = [&settings](const char* name, int fallback, int minimum) {
    int v = settings.GetInt(name, fallback);
    return v >= minimum ? v : fallback;
  };
  WebLimits l;
  l.connect_timeout_seconds = at_least("net.connect_timeout_seconds", 15, 1);
  l.low_speed_bytes_per_second = at_least("net.low_speed_bytes_per_second", 1024, 1);
  l.low_speed_seconds = at_least("net.low_speed_seconds", 15, 1);
  l.max_body_bytes = static_cast<uint64_t>(at_least("net.max_body_megabytes", 512, 1)) << 20;
  l.min_average_bytes_per_second = at_least("net.min_average_bytes_per_second", 16 << 10, 0);
  l.grace_seconds = at_least("net.grace_seconds", 30, 0);
  l.max_decompression_ratio = at_least("net.max_decompression_ratio", 100, 1);
  l.extra_ca_file = settings.Get("net.ca_file");
  return l;
}

RequestLimits WebLimits::ForUse(const Settings& settings, std::string_view use,
                                int default_seconds, int default_kilobytes) {
  auto positive = [&](const char* name, int fallback) {
    int v = settings.GetInt(std::string(use) + "." + name, fallback);
    return v > 0 ? v : fallback;
  };
  RequestLimits r;
  r.total_seconds = positive("timeout_seconds", default_seconds);
  r.max_body_bytes = static_cast<uint64_t>(positive("max_body_kilobytes", default_kilobytes)) << 10;
  return r;
}

RequestLimits WebLimits::ForContent() const {
  RequestLimits r;
  r.max_body_bytes = max_body_bytes;
  r.min_average_bytes_per_second = min_average_bytes_per_second;
  r.grace_seconds = grace_seconds;
  return r;
}

namespace {

// Room for an announced body. Large bodies get huge pages where the system
// offers them on request: touching fresh memory page by page costs more
// than the copy itself.
void ReserveBody(Bytes& data, uint64_t length) {
  data.reserve(length);
  AdviseHugePages(data.data(), length);
}

// Room for a body whose size was not announced (or that expands past it).
// Doubling would copy the body at every step and overshoot the limit; a
// small first step and then the limit itself cost one copy of at most the
// first step. Reserved pages take no memory until they are written.
void GrowBody(Bytes& data, uint64_t needed, uint64_t limit) {
  constexpr uint64_t kFirstStep = 256 << 10;
  uint64_t target = std::max(needed, std::min(kFirstStep, limit));
  if (target > kFirstStep) target = std::max(needed, limit);
  ReserveBody(data, target);
}

// Where a compressed answer starts counting against the expansion limit:
// below it, highly repetitive but honest answers (a long run of one
// character) expand as much as they like; above it a compression bomb is
// stopped long before the size limit.
constexpr uint64_t kExpansionFloor = 32 << 20;
// Bodies up to this size are copied to fit when they end in a far larger
// reservation.
constexpr uint64_t kSmallBody = 1 << 20;

std::string TooLarge(uint64_t limit) {
  return "the answer is larger than the limit of " + std::to_string(limit) + " bytes";
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", s);
  return buf;
}

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// A transfer holds its request weakly: when the last owner lets go (the
// frame task that awaited it was destroyed), the next poll aborts it.
struct WebClient::Transfer {
  std::weak_ptr<WebRequest> owner;
  WebRequest* request = nullptr;  // valid while `owner` is; callbacks run only inside a poll
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string status_line;
  char error[CURL_ERROR_SIZE] = {};
  // Why the client itself ended the transfer (too large, too slow ...), and
  // whether what came is refused (too large, a bomb) rather than only cut
  // short (too slow: a resumable download may go on from it).
  std::string abort_reason;
  bool refused = false;
  double started_at = 0;
  double max_expansion = 0;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }

  uint64_t WireBytes() const {
    curl_off_t wire = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &wire);
    return wire > 0 ? static_cast<uint64_t>(wire) : 0;
  }

  // A decoded body far larger than what came over the wire: a compression
  // bomb, refused before it expands to the size limit.
  bool ExpandsTooMuch(uint64_t decoded) const {
    if (max_expansion <= 0 || decoded <= kExpansionFloor) return false;
    return static_cast<double>(decoded) >
           max_expansion * static_cast<double>(std::max<uint64_t>(WireBytes(), 1));
  }

  static size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t bytes = size * n;
    WebRequest& r = *t->request;
    const uint64_t limit = r.limits_.max_body_bytes;
    const uint64_t needed = r.data_.size() + bytes;
    // Returning 0 stops the transfer: this libcurl does not stop at its own
    // size limit once a transfer runs.
    if (needed > limit) {
      t->abort_reason = TooLarge(limit);
      t->refused = true;
      return 0;
    }
    if (t->ExpandsTooMuch(needed)) {
      t->abort_reason = "the answer expands to more than " +
                        std::to_string(static_cast<long long>(t->max_expansion)) +
                        " times its compressed size";
      t->refused = true;
      return 0;
    }
    if (needed > r.data_.capacity()) GrowBody(r.data_, needed, limit);
    // Same element type on both sides, so this is one memmove (a char
    // range would be copied element by element).
    const auto* bytes_in = reinterpret_cast<const uint8_t*>(data);
    r.data_.insert(r.data_.end(), bytes_in, bytes_in + bytes);
    r.downloaded_ = r.data_.size();
    return bytes;
  }

  // Kept for callers that validate or resume (ETag, Content-Range); a
  // hostile server gets no more than a bounded number of them.
  static void KeepHeader(WebRequest& r, const std::string& line) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || r.response_headers_.size() >= 64) return;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t begin = line.find_first_not_of(" \t", colon + 1);
    r.response_headers_[name] = begin == std::string::npos ? "" : line.substr(begin, 1024);
  }

  static size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (StartsWith(line, "HTTP/")) {
      t->status_line = line;  // each response of a redirect chain starts anew
      t->request->expected_ = 0;
      t->request->response_headers_.clear();
      return size * n;
    }
    if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0) {
      uint64_t length = std::strtoull(line.c_str() + 15, nullptr, 10);
      t->request->expected_ = length;
      if (length <= t->request->limits_.max_body_bytes) ReserveBody(t->request->data_, length);
    }
    KeepHeader(*t->request, line);
    return size * n;
  }
};

namespace {

CURLcode AddTrustedCas(CURL*, void* ssl_ctx, void* user) {
  auto* cas = static_cast<std::vector<void*>*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (void* cert : *cas) X509_STORE_add_cert(store, static_cast<X509*>(cert));
  return CURLE_OK;
}

}  // namespace

WebClient::WebClient(const WebLimits& limits, Logger& log, const StreamingAssets& streaming,
                     DataFolder& data)
    : limits_(limits), clock_(SteadySeconds), log_(log), streaming_(streaming), cache_(data, log) {
  static CurlGlobal global;
  multi_ = curl_multi_init();
  share_ = curl_share_init();
  curl_share_setopt(Share(share_), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  if (!limits_.extra_ca_file.empty()) {
    FILE* f = std::fopen(limits_.extra_ca_file.c_str(), "r");
    if (!f) {
      log_.Error("Web requests: cannot read the CA certificate " + limits_.extra_ca_file);
    } else {
      while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) extra_cas_.push_back(cert);
      std::fclose(f);
      ERR_clear_error();
      if (extra_cas_.empty())
        log_.Error("Web requests: " + limits_.extra_ca_file + " holds no PEM certificate");
    }
  }
}

WebClient::~WebClient() {
  for (auto& t : transfers_) curl_multi_remove_handle(Multi(multi_), t->easy);
  transfers_.clear();
  curl_multi_cleanup(Multi(multi_));
  curl_share_cleanup(Share(share_));
  for (void* cert : extra_cas_) X509_free(static_cast<X509*>(cert));
}

std::string WebClient::FormEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::shared_ptr<WebRequest> WebClient::Get(std::string url, ResponseKind kind) {
  auto r = std::make_shared<WebRequest>(WebRequest::Method::kGet, std::move(url), kind);
  r->set_limits(limits_.ForContent());
  return r;
}

std::shared_ptr<WebRequest> WebClient::Post(std::string url, const std::string& text_body) {
  auto r = std::make_shared<WebRequest>(WebRequest::Method::kPost, std::move(url),
                                        ResponseKind::kBytes);
  r->set_limits(limits_.ForContent());
  r->set_body(FormEncode(text_body));
  r->SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  return r;
}

std::shared_ptr<WebRequest> WebClient::GetAssetPackage(std::string url, int version) {
  auto r = Get(url, ResponseKind::kAssetPackage);
  r->cache_key_ = std::to_string(version);
  return r;
}

WaitUntil WebClient::Send(std::shared_ptr<WebRequest> request) {
  if (!request->sent_) {
    request->sent_ = true;
    const std::string& url = request->url_;
    bool local = StartsWith(url, "file://") || StartsWith(url, "/");
    if (!request->cache_key_.empty()) {
      if (auto package = cache_.Load(url, std::stoi(request->cache_key_))) {
        request->package_ = package;
        request->from_cache_ = true;
        request->response_code_ = 200;
        ready_next_poll_.push_back(request);
        return DoneOrAbandoned(request);
      }
    }
    if (local) {
      StartLocalRead(request);
    } else if (StartsWith(url, "http://") || StartsWith(url, "https://")) {
      StartNetwork(request);
    } else {
      request->error_ = "unsupported address \"" + url + "\": only http and https are fetched";
      ready_next_poll_.push_back(request);
    }
  }
  return DoneOrAbandoned(request);
}

void WebClient::StartLocalRead(const std::shared_ptr<WebRequest>& request) {
  std::string path = request->url_;
  if (StartsWith(path, "file://")) path = path.substr(7);
  namespace fs = std::filesystem;
  fs::path root = fs::weakly_canonical(streaming_.root());
  fs::path target = fs::path(path).lexically_normal();
  auto rel = target.lexically_relative(root);
  bool inside = !rel.empty() && *rel.begin() != ".." && rel.is_relative();
  std::optional<Bytes> bytes;
  if (inside) bytes = streaming_.ReadAllBytes(rel.generic_string());
  if (!inside) {
    request->error_ = "only the app's streaming assets can be read from files";
  } else if (!bytes) {
    request->error_ = "Cannot read " + target.string();
  } else {
    request->data_ = std::move(*bytes);
    request->downloaded_ = request->expected_ = request->data_.size();
    request->response_code_ = 200;
  }
  ready_next_poll_.push_back(request);
}

void WebClient::StartNetwork(const std::shared_ptr<WebRequest>& request) {
  auto t = std::make_unique<Transfer>();
  t->owner = request;
  t->request = request.get();
  t->started_at = clock_();
  t->max_expansion = limits_.max_decompression_ratio;
  CURL* e = t->easy = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, request->url_.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request->follow_redirects_ ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!extra_cas_.empty()) {
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, AddTrustedCas);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &extra_cas_);
  }
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, limits_.connect_timeout_seconds);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits_.low_speed_bytes_per_second);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits_.low_speed_seconds);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(request->limits_.max_body_bytes));
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Sculptora/1.0");
  curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(e, CURLOPT_SHARE, Share(share_));
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // the in-memory cookie engine, no file
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Transfer::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  if (request->method_ == WebRequest::Method::kPost) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->body_.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request->body_.data());
  }
  for (const auto& [name, value] : request->headers_)
    t->headers = curl_slist_append(t->headers, (name + (value.empty() ? ";" : ": " + value)).c_str());
  // No "Expect: 100-continue" round trip for small form posts.
  t->headers = curl_slist_append(t->headers, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  curl_multi_add_handle(Multi(multi_), e);
  transfers_.push_back(std::move(t));
}

void WebClient::ClearCookieCache() {
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_SHARE, Share(share_));
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
  curl_easy_cleanup(e);
}

size_t WebClient::activeTransfers() const { return transfers_.size() + ready_next_poll_.size(); }

void WebClient::DropAbandoned() {
  std::erase_if(transfers_, [this](const std::unique_ptr<Transfer>& t) {
    if (!t->owner.expired()) return false;
    // Removing an unfinished transfer closes its connection.
    curl_multi_remove_handle(Multi(multi_), t->easy);
    return true;
  });
}

void WebClient::Poll(int wait_ms) {
  DropAbandoned();
  std::vector<std::weak_ptr<WebRequest>> ready;
  ready.swap(ready_next_poll_);
  for (auto& weak : ready)
    if (auto r = weak.lock()) Complete(*r);
  if (transfers_.empty()) return;
  int running = 0;
  curl_multi_perform(Multi(multi_), &running);
  if (wait_ms > 0) {
    curl_multi_poll(Multi(multi_), nullptr, 0, wait_ms, nullptr);
    curl_multi_perform(Multi(multi_), &running);
  }
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(Multi(multi_), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    int code = msg->data.result;
    curl_multi_remove_handle(Multi(multi_), msg->easy_handle);
    Finish(*t, code);
    auto it = std::find_if(transfers_.begin(), transfers_.end(),
                           [t](const std::unique_ptr<Transfer>& p) { return p.get() == t; });
    if (it != transfers_.end()) transfers_.erase(it);
  }
  EndOverdueTransfers();
}

void WebClient::EndOverdueTransfers() {
  const double now = clock_();
  for (size_t i = 0; i < transfers_.size();) {
    Transfer& t = *transfers_[i];
    std::string reason = t.owner.expired() ? std::string() : OverdueReason(t, now);
    if (reason.empty()) {
      ++i;
      continue;
    }
    curl_multi_remove_handle(Multi(multi_), t.easy);
    t.abort_reason = std::move(reason);
    Finish(t, CURLE_OK);
    transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::string WebClient::OverdueReason(const Transfer& t, double now) const {
  const RequestLimits& l = t.request->limits_;
  const double elapsed = now - t.started_at;
  if (l.total_seconds > 0 && elapsed > l.total_seconds)
    return "the request timed out: no complete answer within " + Seconds(l.total_seconds);
  if (l.min_average_bytes_per_second > 0 && elapsed > l.grace_seconds) {
    const uint64_t wire = t.WireBytes();
    if (static_cast<double>(wire) < l.min_average_bytes_per_second * (elapsed - l.grace_seconds))
      return "the answer came too slowly: " + std::to_string(wire) + " bytes in " +
             Seconds(std::round(elapsed)) + ", less than " +
             std::to_string(static_cast<long long>(l.min_average_bytes_per_second)) +
             " bytes per second on average";
  }
  return {};
}

void WebClient::Finish(Transfer& t, int code) {
  WebRequest& r = *t.request;
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  r.response_code_ = status;
  if (t.refused || code == CURLE_FILESIZE_EXCEEDED) {
    r.result_ = RequestResult::kConnectionError;
    r.error_ = t.abort_reason.empty() ? TooLarge(r.limits_.max_body_bytes) : t.abort_reason;
    Bytes().swap(r.data_);  // a refused body is not kept, not even in part
    return;
  } else if (!t.abort_reason.empty() || code != CURLE_OK) {
    // Cut short (by the server, the network or a time limit): the part that
    // came stays for a resumable download to go on from.
    r.result_ = RequestResult::kConnectionError;
    if (!t.abort_reason.empty()) {
      r.error_ = t.abort_reason;
    } else {
      r.error_ = t.error[0] ? t.error : curl_easy_strerror(static_cast<CURLcode>(code));
    }
  } else if (status >= 400) {
    r.result_ = RequestResult::kProtocolError;
    r.error_ = t.status_line.empty() ? "HTTP error " + std::to_string(status) : t.status_line;
  } else {
    r.error_.clear();
    // A small body in a large reservation is copied to its size; a large
    // one keeps its reservation, whose unwritten pages cost nothing, rather
    // than being copied.
    if (r.data_.size() <= kSmallBody && r.data_.capacity() > 2 * r.data_.size())
      r.data_.shrink_to_fit();
    Complete(r);
    return;
  }
  // What came is kept for whoever wants to read it (an error page, the start
  // of a download to resume); only a small one is copied to fit, as a copy
  // of a large one would double it.
  if (r.data_.size() <= kSmallBody) r.data_.shrink_to_fit();
}

void WebClient::Complete(WebRequest& r) {
  if (r.isDone()) return;
  if (!r.error_.empty()) {
    r.result_ = RequestResult::kConnectionError;
    return;
  }
  if (r.from_cache_) {
    r.result_ = RequestResult::kSuccess;
    return;
  }
  if (r.kind_ == ResponseKind::kTexture) {
    DecodedImage image = DecodeImage(r.data_, r.url_, &log_);
    if (!image.texture) {
      r.result_ = RequestResult::kDataProcessingError;
      r.error_ = image.error;
      return;
    }
    r.texture_ = image.texture;
  } else if (r.kind_ == ResponseKind::kAssetPackage) {
    std::string error;
    r.package_ = AssetPackage::Parse(r.data_, error);
    if (!r.package_) {
      r.result_ = RequestResult::kDataProcessingError;
      r.error_ = error;
      return;
    }
    if (!r.cache_key_.empty()) cache_.Store(r.url_, std::stoi(r.cache_key_), r.data_);
  }
  r.result_ = RequestResult::kSuccess;
}

}  // namespace platform
