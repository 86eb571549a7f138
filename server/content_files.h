// ContentFiles: the shop's content folder over HTTP, as a CDN serves it:
// GET and HEAD with a strong ETag (a digest of the bytes) and
// Last-Modified, single byte ranges (206, or 416 past the end) honoured
// only while If-Range still names the file as it is, If-None-Match (304),
// and bodies streamed from the file. Tests can make it misbehave the way
// networks do: break a transfer off part-way, or send no Content-Length.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace sculptora::shop {

// A fault for the next requests of one content path.
struct ContentFault {
  // > 0: the connection is dropped once this share of the body is sent.
  double cut_at = 0;
  // The body goes out without a Content-Length (chunked).
  bool no_length = false;
  // > 0: the body goes out at about this many bytes a second.
  double bytes_per_second = 0;
  // How many requests it applies to; -1: all of them.
  int times = 1;
  // Runs on the server's thread after a transfer was cut.
  std::function<void()> after_cut;
};

// One content request as the server saw it.
struct SeenContentRequest {
  std::string path;  // below /content
  std::string range;
  std::string if_range;
  int status = 0;
};

class ContentFiles {
 public:
  explicit ContentFiles(std::filesystem::path root) : root_(std::move(root)) {}

  // Answers a request for `relative` (the part of the address after
  // "/content/").
  void Serve(const httplib::Request& req, httplib::Response& res, const std::string& relative);

  void SetFault(const std::string& relative, ContentFault fault);
  std::vector<SeenContentRequest> Seen() const;

  // The strong entity tag of a file's bytes as they are now.
  std::string ETagOf(const std::filesystem::path& file);

 private:
  struct TagEntry {
    uintmax_t size;
    int64_t mtime_ns;
    std::string tag;
  };
  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::map<std::string, ContentFault> faults_;
  std::map<std::string, TagEntry> tags_;
  std::vector<SeenContentRequest> seen_;
};

}  // namespace sculptora::shop
