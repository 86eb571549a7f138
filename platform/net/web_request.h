// WebRequest: one HTTP(S) request or streaming-assets read, made by the
// WebClient and polled by it once per frame. Its result comes as text,
// bytes, a decoded texture or an asset package, depending on what was asked
// for when it was made.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/files.h"

namespace platform {

class AssetPackage;
class Texture2D;

enum class RequestResult {
  kInProgress,
  kSuccess,
  kConnectionError,      // no answer: refused, timed out, stalled, cut short
  kProtocolError,        // an HTTP error status (its status line is the error)
  kDataProcessingError,  // an answer that could not be read as what was asked
};

enum class ResponseKind { kBytes, kTexture, kAssetPackage };

// What one request may cost. A request starts with the client's limits for
// content (a large body, a floor on the average speed); a caller that needs
// less sets its own before sending (a sign-in: megabytes and a minute).
struct RequestLimits {
  uint64_t max_body_bytes = 512ull << 20;
  // > 0: the whole request, connection included, ends within this.
  double total_seconds = 0;
  // > 0: once `grace_seconds` have passed, the answer must have come at
  // least this fast on average since the request started.
  double min_average_bytes_per_second = 0;
  double grace_seconds = 0;
};

class WebRequest {
 public:
  enum class Method { kGet, kPost };

  WebRequest(Method method, std::string url, ResponseKind kind)
      : method_(method), url_(std::move(url)), kind_(kind) {}
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  Method method() const { return method_; }
  const std::string& url() const { return url_; }
  ResponseKind kind() const { return kind_; }

  // Before sending.
  void SetRequestHeader(std::string name, std::string value) {
    headers_[std::move(name)] = std::move(value);
  }
  const std::map<std::string, std::string>& requestHeaders() const { return headers_; }
  const std::string& body() const { return body_; }
  void set_body(std::string body) { body_ = std::move(body); }
  const RequestLimits& limits() const { return limits_; }
  void set_limits(const RequestLimits& limits) { limits_ = limits; }
  // Off: a redirect is the answer (its status and Location header), for
  // callers that follow redirects themselves.
  void set_followRedirects(bool follow) { follow_redirects_ = follow; }
  bool followRedirects() const { return follow_redirects_; }

  bool isDone() const { return result_ != RequestResult::kInProgress; }
  bool sent() const { return sent_; }
  RequestResult result() const { return result_; }
  bool succeeded() const { return result_ == RequestResult::kSuccess; }
  // Empty on success; the HTTP status line for a protocol error.
  const std::string& error() const { return error_; }
  long responseCode() const { return response_code_; }
  // 0 ... 1 of the answer's body; 1 once done.
  float downloadProgress() const;
  uint64_t downloadedBytes() const { return downloaded_; }
  // A header of the answer (the last one of a redirect chain), by its name
  // in any letter case; empty when the answer has none.
  std::string responseHeader(std::string_view name) const;
  const Bytes& data() const { return data_; }
  // The body, moved out (large answers need no second copy).
  Bytes TakeData() { return std::move(data_); }
  std::string text() const { return std::string(data_.begin(), data_.end()); }
  // The body read as text without a copy; valid while the request lives.
  std::string_view textView() const {
    return {reinterpret_cast<const char*>(data_.data()), data_.size()};
  }
  std::shared_ptr<Texture2D> texture() const { return texture_; }
  std::shared_ptr<AssetPackage> package() const { return package_; }
  // Answered from the package cache without a download.
  bool fromCache() const { return from_cache_; }

 private:
  friend class WebClient;
  friend class PackageCache;

  Method method_;
  std::string url_;
  ResponseKind kind_;
  std::map<std::string, std::string> headers_;
  std::string body_;
  RequestLimits limits_;
  bool follow_redirects_ = true;
  bool sent_ = false;
  RequestResult result_ = RequestResult::kInProgress;
  std::string error_;
  long response_code_ = 0;
  uint64_t expected_ = 0;  // Content-Length, when the server sent one
  std::map<std::string, std::string> response_headers_;  // names in lower case
  uint64_t downloaded_ = 0;
  Bytes data_;
  std::shared_ptr<Texture2D> texture_;
  std::shared_ptr<AssetPackage> package_;
  bool from_cache_ = false;
  // Package cache entry this download should fill (address, version).
  std::string cache_key_;
};

}  // namespace platform
