// WebClient: HTTP(S) requests on libcurl's multi interface, polled once per
// frame on the main thread (the app keeps no worker threads of its own).
//
// - GET, and POST with a text body sent form-encoded; request headers.
// - One in-memory cookie cache shared by all requests; it can be cleared and
//   is never written to disk. Nothing of a request is ever logged.
// - Addresses speak http and https only, and so do their redirects; file://
//   (or a plain path) reads only inside the streaming assets folder.
// - HTTPS verifies certificates, with the system's CAs plus the one named by
//   the setting "net.ca_file"; verification cannot be switched off.
// - No request hangs: a connect time-out and a low-speed limit for all, and
//   per request (RequestLimits) a largest accepted body, a total time-out
//   and a floor on the average speed; the client's defaults are those for
//   content, all settings (see docs/settings.md).
// - No answer takes more memory than its limit: the body grows in at most
//   two steps and never past the limit, a compressed answer may expand only
//   so far, and a refused body is freed at once.
// - An HTTP error status is a protocol error whose text is its status line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/task.h"
#include "platform/net/package_cache.h"
#include "platform/net/web_request.h"

namespace platform {

class DataFolder;
class Logger;
class Settings;
class StreamingAssets;

struct WebLimits {
  long connect_timeout_seconds = 15;
  long low_speed_bytes_per_second = 1024;
  long low_speed_seconds = 15;
  // The limits of content requests, which every request starts with.
  uint64_t max_body_bytes = 512ull << 20;
  double min_average_bytes_per_second = 16 << 10;
  double grace_seconds = 30;
  // A compressed answer may expand to at most this many times the bytes
  // that came over the wire (past its first 32 MB).
  double max_decompression_ratio = 100;
  std::string extra_ca_file;

  static WebLimits FromSettings(const Settings& settings);
  RequestLimits ForContent() const;
  // The limits of a request of one kind: a total time and a body size from
  // the settings "<use>.timeout_seconds" and "<use>.max_body_kilobytes",
  // these defaults where they are not set (or not positive numbers).
  static RequestLimits ForUse(const Settings& settings, std::string_view use,
                              int default_seconds, int default_kilobytes);
};

class WebClient {
 public:
  // Seconds on a steady clock; the total and average-speed limits read it.
  using Clock = std::function<double()>;

  WebClient(const WebLimits& limits, Logger& log, const StreamingAssets& streaming, DataFolder& data);
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  std::shared_ptr<WebRequest> Get(std::string url, ResponseKind kind = ResponseKind::kBytes);
  // The body is sent as application/x-www-form-urlencoded text.
  std::shared_ptr<WebRequest> Post(std::string url, const std::string& text_body);
  // A package through the package cache: taken from it when it holds the
  // address at this version, else downloaded and stored.
  std::shared_ptr<WebRequest> GetAssetPackage(std::string url, int version);

  // Starts the request; co_await the result to wait until it is done. The
  // client holds the request weakly: once nothing else holds it (the frame
  // task awaiting it was destroyed), the next poll aborts the transfer.
  WaitUntil Send(std::shared_ptr<WebRequest> request);
  void ClearCookieCache();
  PackageCache& packageCache() { return cache_; }

  // Engine frame point: moves the transfers on; waits up to `wait_ms` for
  // the network when nothing is ready (0 never waits).
  void Poll(int wait_ms = 0);
  size_t activeTransfers() const;
  const WebLimits& limits() const { return limits_; }
  // Tests put a clock of their own here to pass a time-out without waiting.
  void set_clock(Clock clock) { clock_ = std::move(clock); }

  // "a b&c" -> "a+b%26c", as HTML forms send text.
  static std::string FormEncode(const std::string& text);

 private:
  struct Transfer;
  void StartNetwork(const std::shared_ptr<WebRequest>& request);
  void StartLocalRead(const std::shared_ptr<WebRequest>& request);
  void DropAbandoned();
  void Finish(Transfer& transfer, int curl_code);
  void Complete(WebRequest& request);
  // Ends the transfers that have run past their total time or fallen below
  // their average speed.
  void EndOverdueTransfers();
  std::string OverdueReason(const Transfer& transfer, double now) const;

  WebLimits limits_;
  Clock clock_;
  Logger& log_;
  const StreamingAssets& streaming_;
  PackageCache cache_;
  void* multi_ = nullptr;  // CURLM
  void* share_ = nullptr;  // CURLSH: the cookie cache
  std::vector<std::unique_ptr<Transfer>> transfers_;
  // Answered without the network (local files, cache hits): done at the
  // next poll, never inside Send, as a download would be.
  std::vector<std::weak_ptr<WebRequest>> ready_next_poll_;
  std::vector<void*> extra_cas_;  // X509 certificates added to every TLS check
};

}  // namespace platform
