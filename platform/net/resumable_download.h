// ResumableDownload: a GET for content that may be large (figures, their
// pictures, asset packages) that a dropped connection does not send back
// to zero. Made on the WebClient's requests, polled by its owner once per
// frame:
//
//   auto download = ResumableDownload::Start(web, data, url, options);
//   while (!download->Poll()) {
//     ShowProgress(download->progress(), download->receivedBytes());
//     co_await NextFrame();
//   }
//
// - When an attempt breaks off after some bytes and the answer carried a
//   strong entity tag, the next attempt asks for the rest ("Range" from the
//   byte reached, "If-Range" with the tag). A 206 answer that starts there
//   is appended; a 200 answer (the file changed, or the server ignores
//   ranges) starts over. At most `maxAttempts` attempts.
// - The bytes reached are kept in a partial file in "PartialDownloads",
//   beside the package cache, so a later run resumes too. A partial file is
//   only ever the start of a ranged request validated by its tag; it never
//   stands for the whole.
// - Progress is known without a Content-Length when the caller knows the
//   size; otherwise receivedBytes() still counts.
// - Packages can go through the package cache (read from it, stored in it),
//   and bytes can be checked against a SHA-256 digest.
// - Destroying the download releases its request.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/core/files.h"
#include "platform/net/package_cache.h"
#include "platform/net/web_request.h"

namespace platform {

class AssetPackage;
class Texture2D;
class WebClient;

struct DownloadOptions {
  // kBytes, kTexture (decoded here) or kAssetPackage (parsed here).
  ResponseKind kind = ResponseKind::kBytes;
  // >= 0: an asset package taken from and stored in the package cache
  // under this version.
  int cacheVersion = -1;
  int maxAttempts = 5;
  // The size when the caller knows it (an index of packages); 0: unknown.
  uint64_t expectedBytes = 0;
  // Lower-case hex SHA-256 the bytes must have; empty: not checked.
  std::string sha256;
  std::map<std::string, std::string> headers;
};

class ResumableDownload {
 public:
  static constexpr const char* kPartialFolder = PackageCache::kPartialFolder;

  static std::shared_ptr<ResumableDownload> Start(WebClient& web, DataFolder& data, std::string url,
                                                  DownloadOptions options = {});
  ~ResumableDownload();
  ResumableDownload(const ResumableDownload&) = delete;
  ResumableDownload& operator=(const ResumableDownload&) = delete;

  // Moves the download on; true once it is done (then it stays done).
  bool Poll();

  const std::string& url() const { return url_; }
  bool isDone() const { return done_; }
  bool succeeded() const { return done_ && error_.empty(); }
  RequestResult result() const { return result_; }
  const std::string& error() const { return error_; }
  long responseCode() const { return response_code_; }

  // Bytes of the body there so far (kept from earlier attempts included).
  uint64_t receivedBytes() const;
  // The body's size when known (an announced length, a Content-Range, the
  // caller's figure); 0 when not.
  uint64_t totalBytes() const;
  // 0 ... 1 of a known size, 1 once done; 0 while the size is unknown.
  float progress() const;
  int attempts() const { return attempts_; }
  // The bytes of the finished download that an earlier attempt had brought.
  uint64_t resumedBytes() const { return resumed_bytes_; }
  bool fromCache() const { return from_cache_; }

  const Bytes& data() const { return body_; }
  Bytes TakeData() { return std::move(body_); }
  std::shared_ptr<Texture2D> texture() const { return texture_; }
  std::shared_ptr<AssetPackage> package() const { return package_; }

  // Removes every partial file.
  static void ClearPartials(DataFolder& data);
  // The partial file's name for an address (for tests and clean-up).
  static std::string PartialName(const std::string& url);

 private:
  ResumableDownload(WebClient& web, DataFolder& data, std::string url, DownloadOptions options);
  void Begin();
  void StartAttempt();
  void AttemptDone();
  bool Resumable() const;
  void KeepPartial();
  void DropPartial();
  void Finish();
  void Fail(RequestResult result, std::string error);

  WebClient& web_;
  DataFolder& data_;
  std::string url_;
  DownloadOptions options_;
  std::shared_ptr<WebRequest> request_;
  Bytes body_;           // bytes from the attempts before the current one
  std::string etag_;     // the strong validator those bytes belong to
  uint64_t total_ = 0;   // the whole body's size, once an answer said it
  uint64_t requested_from_ = 0;  // the Range start of the current attempt
  uint64_t resumed_bytes_ = 0;
  int attempts_ = 0;
  bool done_ = false;
  bool from_cache_ = false;
  RequestResult result_ = RequestResult::kInProgress;
  std::string error_;
  long response_code_ = 0;
  std::shared_ptr<Texture2D> texture_;
  std::shared_ptr<AssetPackage> package_;
};

// "12.4 MB", "512 KB", "80 bytes": a count of bytes for people.
std::string FormatByteCount(uint64_t bytes);

}  // namespace platform
