/*
 * Answers HTTP requests for files below a content folder, with entity tags, single byte ranges
 * and, if set for a path, deliberate faults such as a slow or cut transfer. Serve resolves the
 * path, settles the 404, 304 and 416 cases at once, and otherwise hands the library a provider
 * that reads the file piece by piece after Serve has returned. One mutex guards the tag cache, the
 * faults and the list of seen requests; it is not held while hashing or sending.
 */
#include "server/content_files.h"

#include <httplib.h>
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

namespace sculptora::shop {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 256 * 1024;

// The extension is compared as written, so ".JPG" gets the general type at the end.
std::string ContentType(const fs::path& file) {
  std::string ext = file.extension().string();
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".glb") return "model/gltf-binary";
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  // OBJ text too: a type that is never compressed on the way, so that
  // byte ranges count the file's own bytes.
  return "application/octet-stream";
}

std::string HttpDate(fs::file_time_type time) {
  // The file clock may count from another epoch than the system clock, so the time is converted
  // first; HTTP dates carry whole seconds.
  auto seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(time)));
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

// A path below the content folder: no empty, "." or ".." parts, no
// backslashes, nothing that leaves the folder through a link.
std::optional<fs::path> Resolve(const fs::path& root, const std::string& relative) {
  // A leading slash has to go before the join below, because joining an absolute path would
  // discard the root.
  if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string::npos ||
      relative.find('\0') != std::string::npos)
    return std::nullopt;
  fs::path rel(relative);
  // A trailing slash yields an empty last part, so "a/" is refused as well.
  for (const auto& part : rel)
    if (part.empty() || part == "." || part == "..") return std::nullopt;
  std::error_code ec;
  // Both paths are resolved through their links before they are compared, so a link inside the
  // folder that points elsewhere shows its real target.
  fs::path full = fs::weakly_canonical(root / rel, ec);
  fs::path base = fs::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  // Comparing by parts rather than by text matters for neighbours: "/content2" begins with
  // "/content", but relative to it is "../content2" and is refused.
  auto inside = full.lexically_relative(base);
  if (inside.empty() || *inside.begin() == "..") return std::nullopt;
  if (!fs::is_regular_file(full, ec)) return std::nullopt;
  return full;
}

// Both ends are inclusive, as in the HTTP header, so the length is last - first + 1.
struct ByteRange {
  uint64_t first, last;
};

enum class RangeAnswer { kWhole, kPart, kUnsatisfiable };

// One "bytes=" range of a file of `size` bytes; several ranges, or ones
// that cannot be read, get the whole file.
RangeAnswer ParseRange(const std::string& header, uint64_t size, ByteRange& out) {
  if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) return RangeAnswer::kWhole;
  std::string ranges = header.substr(6);
  size_t dash = ranges.find('-');
  if (dash == std::string::npos) return RangeAnswer::kWhole;
  std::string a = ranges.substr(0, dash), b = ranges.substr(dash + 1);
  auto number = [](const std::string& s, uint64_t& v) {
    // Up to 19 digits fit into 64 bits, so stoull cannot overflow and throw; longer numbers count
    // as unreadable.
    if (s.empty() || s.size() > 19 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stoull(s);
    return true;
  };
  uint64_t first = 0, last = 0;
  if (a.empty()) {  // the last N bytes
    if (!number(b, last) || last == 0) return RangeAnswer::kWhole;
    if (size == 0) return RangeAnswer::kUnsatisfiable;
    // For 1000 bytes, "-200" gives 800 to 999, and "-5000" is held to the whole file, 0 to 999.
    out = {size > last ? size - last : 0, size - 1};
    return RangeAnswer::kPart;
  }
  if (!number(a, first)) return RangeAnswer::kWhole;
  // An empty file ends here for any readable start, so size - 1 below cannot wrap around.
  if (first >= size) return RangeAnswer::kUnsatisfiable;
  if (b.empty()) {
    last = size - 1;
  } else if (!number(b, last) || last < first) {
    return RangeAnswer::kWhole;
  }
  // An end beyond the file is allowed and shortened: "900-5000" of 1000 bytes gives 900 to 999.
  out = {first, std::min(last, size - 1)};
  return RangeAnswer::kPart;
}

}  // namespace

// Returns a tag made from the file's contents, cached by path for as long as size and modification
// time stay the same. The hashing runs outside the lock, so two first requests may both read the
// file; each then stores its result.
std::string ContentFiles::ETagOf(const fs::path& file) {
  std::error_code ec;
  uintmax_t size = fs::file_size(file, ec);
  int64_t mtime = fs::last_write_time(file, ec).time_since_epoch().count();
  {
    std::lock_guard lock(mutex_);
    auto it = tags_.find(file.string());
    if (it != tags_.end() && it->second.size == size && it->second.mtime_ns == mtime) return it->second.tag;
  }
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(kChunk);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  static const char* hex = "0123456789abcdef";
  std::string tag = "\"";
  // The first 16 bytes of the digest give 32 hex digits; the quotes are part of an entity tag's
  // syntax.
  for (size_t i = 0; i < 16; ++i) tag += {hex[digest[i] >> 4], hex[digest[i] & 15]};
  tag += "\"";
  std::lock_guard lock(mutex_);
  tags_[file.string()] = {size, mtime, tag};
  return tag;
}

// Replaces an earlier fault for the same path. The key is compared as text with the path given to
// Serve.
void ContentFiles::SetFault(const std::string& relative, ContentFault fault) {
  std::lock_guard lock(mutex_);
  faults_[relative] = std::move(fault);
}

std::vector<SeenContentRequest> ContentFiles::Seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void ContentFiles::Serve(const httplib::Request& req, httplib::Response& res, const std::string& relative) {
  // The library would cut the body to the request's range by itself,
  // If-Range or not; the ranges are answered here instead.
  const_cast<httplib::Request&>(req).ranges.clear();
  SeenContentRequest seen{relative, req.get_header_value("Range"), req.get_header_value("If-Range"), 0};
  // Used on each way out of Serve, once the status is set. It holds local variables by reference
  // and so must not outlive the call.
  auto remember = [this, &seen, &res] {
    seen.status = res.status;
    std::lock_guard lock(mutex_);
    // The cap bounds the memory; requests after the first 10000 are served but not recorded.
    if (seen_.size() < 10000) seen_.push_back(seen);
  };

  auto file = Resolve(root_, relative);
  if (!file) {
    res.status = 404;
    res.set_content("Not found", "text/plain");
    return remember();
  }
  std::error_code ec;
  const uint64_t size = fs::file_size(*file, ec);
  const std::string tag = ETagOf(*file);
  const std::string modified = HttpDate(fs::last_write_time(*file, ec));
  res.set_header("ETag", tag);
  res.set_header("Last-Modified", modified);
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("Cache-Control", "no-cache");

  if (req.has_header("If-None-Match") && req.get_header_value("If-None-Match") == tag) {
    res.status = 304;
    return remember();
  }

  ByteRange range{0, size ? size - 1 : 0};
  bool part = false;
  if (req.has_header("Range")) {
    // A range counts only while If-Range still names this file.
    std::string if_range = req.get_header_value("If-Range");
    if (if_range.empty() || if_range == tag || if_range == modified) {
      switch (ParseRange(req.get_header_value("Range"), size, range)) {
        case RangeAnswer::kPart: part = true; break;
        case RangeAnswer::kWhole: range = {0, size ? size - 1 : 0}; break;
        case RangeAnswer::kUnsatisfiable:
          res.status = 416;
          res.set_header("Content-Range", "bytes */" + std::to_string(size));
          return remember();
      }
    }
  }

  ContentFault fault;
  bool faulty = false;
  {
    std::lock_guard lock(mutex_);
    auto it = faults_.find(relative);
    // A positive count is used up one answer at a time, 0 means spent, and a negative one lasts.
    // Answers of 404, 304 and 416 have returned before this and use up nothing.
    if (it != faults_.end() && it->second.times != 0) {
      fault = it->second;
      faulty = true;
      if (it->second.times > 0) --it->second.times;
    }
  }

  res.status = part ? 206 : 200;
  if (part)
    res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                        std::to_string(range.last) + "/" + std::to_string(size));
  // An empty file has the range 0 to 0, which would count as one byte, hence the separate case.
  const uint64_t length = size == 0 ? 0 : range.last - range.first + 1;
  // The cut is a share of the whole file, not of the requested range. With 1000 bytes and 0.5 it
  // lies at 500: a request from 400 gets 100 bytes, one from 500 gets none.
  const uint64_t cut = faulty && fault.cut_at > 0 ? static_cast<uint64_t>(static_cast<double>(size) * fault.cut_at)
                                                  : UINT64_MAX;
  // The provider runs after this function has returned and may be copied, so the copies share
  // ownership of one stream.
  auto in = std::make_shared<std::ifstream>(*file, std::ios::binary);
  auto after_cut = fault.after_cut;
  const double rate = faulty ? fault.bytes_per_second : 0;
  const uint64_t start = range.first;
  // Sends [offset, offset + want) of the answer's body; false drops the
  // connection where the fault says so.
  auto send = [in, start, cut, after_cut, rate](uint64_t offset, uint64_t want, httplib::DataSink& sink) {
    uint64_t at = start + offset;
    if (rate > 0) {
      // Small pieces keep a slow transfer even: at 65536 bytes per second, each 16 KiB follows a
      // pause of 0.25 s.
      want = std::min<uint64_t>(want, 16 * 1024);
      std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(want) / rate));
    }
    bool cut_here = at + want > cut;
    if (cut_here) want = at < cut ? cut - at : 0;
    std::vector<char> buffer(std::min<uint64_t>(want, kChunk));
    in->seekg(static_cast<std::streamoff>(at));
    in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    size_t got = static_cast<size_t>(in->gcount());
    if (got > 0 && !sink.write(buffer.data(), got)) return false;
    // The callback runs once the last byte before the cut has been passed to the sink; false then
    // ends the transfer.
    if (cut_here && got == want) {
      if (after_cut) after_cut();
      return false;
    }
    // Reading nothing where bytes were due, as when the file has shrunk, ends the transfer instead
    // of asking forever.
    return got > 0 || want == 0;
  };
  // A chunked answer carries no Content-Length, so the provider itself has to report the end when
  // the offset reaches the length.
  if (faulty && fault.no_length) {
    res.set_chunked_content_provider(ContentType(*file), [send, length](size_t offset, httplib::DataSink& sink) {
      if (offset >= length) {
        sink.done();
        return true;
      }
      return send(offset, std::min<uint64_t>(kChunk, length - offset), sink);
    });
  } else {
    res.set_content_provider(static_cast<size_t>(length), ContentType(*file),
                             [send](size_t offset, size_t want, httplib::DataSink& sink) {
                               return send(offset, std::min<uint64_t>(want, kChunk), sink);
                             });
  }
  // Recorded before the body goes out, so a transfer that is cut later still appears with its 200
  // or 206.
  remember();
}

}  // namespace sculptora::shop
