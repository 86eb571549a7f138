/*
 * Downloads one address over one or several attempts, continuing from the bytes already held when
 * the server allows it. Begin answers from the package cache or picks up a partial left by an
 * earlier run, and StartAttempt sends the request. The owner must keep calling Poll, which passes
 * a finished request to AttemptDone; that adds to body_ and then retries, finishes or fails.
 * body_, etag_ and total_ carry over between attempts and must describe the same file. Finish
 * checks length and digest before it decodes anything.
 */
#include "platform/net/resumable_download.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/formats/asset_package.h"
#include "platform/formats/image_codec.h"
#include "platform/crypto/digest.h"
#include "platform/net/package_cache.h"
#include "platform/net/web_client.h"

namespace platform {

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool IsNetworkAddress(const std::string& url) {
  return StartsWith(url, "http://") || StartsWith(url, "https://");
}

// A strong entity tag: If-Range may only carry one of those.
bool IsStrongTag(const std::string& tag) {
  // A weak tag such as W/"abc" fails the test of the first character. Line breaks are refused
  // because the tag goes back out in a header and is stored as one line of the .tag file.
  return tag.size() >= 2 && tag.front() == '"' && tag.back() == '"' &&
         tag.find_first_of("\r\n") == std::string::npos;
}

struct ContentRange {
  uint64_t first = 0, last = 0, total = 0;  // total 0: "*"
};

// "bytes 100-199/1000"; nullopt when it is not such a range.
std::optional<ContentRange> ParseContentRange(const std::string& value) {
  ContentRange r;
  char total[32] = {};
  if (std::sscanf(value.c_str(), "bytes %" SCNu64 "-%" SCNu64 "/%31s", &r.first, &r.last, total) != 3)
    return std::nullopt;
  if (r.last < r.first) return std::nullopt;
  if (std::string(total) != "*") {
    char* end = nullptr;
    r.total = std::strtoull(total, &end, 10);
    // Offsets count from 0, so a file of 1000 bytes ends at 999 and the total must be greater than
    // `last`.
    if (*end != '\0' || r.total <= r.last) return std::nullopt;
  }
  return r;
}

// Returns 0 for a missing value or one with trailing text such as "12a"; callers take 0 as
// unknown.
uint64_t ParseLength(const std::string& value) {
  if (value.empty()) return 0;
  char* end = nullptr;
  uint64_t n = std::strtoull(value.c_str(), &end, 10);
  return *end == '\0' ? n : 0;
}

}  // namespace

// The limits lie where rounding would otherwise show 1000 of a unit: 999499 gives "999 KB" and
// 999500 gives "1.0 MB"; 999949999 gives "999.9 MB" and 999950000 gives "1.00 GB".
std::string FormatByteCount(uint64_t bytes) {
  char text[32];
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%" PRIu64 " bytes", bytes);
  } else if (bytes < 999500) {
    std::snprintf(text, sizeof text, "%" PRIu64 " KB", (bytes + 500) / 1000);
  } else if (bytes < 999950000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
  }
  return text;
}

std::string ResumableDownload::PartialName(const std::string& url) {
  return std::string(kPartialFolder) + "/" + Sha256Hex(url.data(), url.size()).substr(0, 40);
}

void ResumableDownload::ClearPartials(DataFolder& data) {
  for (const std::string& name : data.List(kPartialFolder, "*")) data.Delete(name);
}

std::shared_ptr<ResumableDownload> ResumableDownload::Start(WebClient& web, DataFolder& data,
                                                            std::string url, DownloadOptions options) {
  std::shared_ptr<ResumableDownload> d(new ResumableDownload(web, data, std::move(url), std::move(options)));
  d->Begin();
  return d;
}

ResumableDownload::ResumableDownload(WebClient& web, DataFolder& data, std::string url,
                                     DownloadOptions options)
    : web_(web), data_(data), url_(std::move(url)), options_(std::move(options)) {
  // At least one attempt is made, even when the options ask for 0 or fewer.
  options_.maxAttempts = std::clamp(options_.maxAttempts, 1, 50);
}

ResumableDownload::~ResumableDownload() = default;

void ResumableDownload::Begin() {
  // A negative cacheVersion turns the cache off; other kinds of response do not use it at all.
  if (options_.cacheVersion >= 0 && options_.kind == ResponseKind::kAssetPackage) {
    if (auto package = web_.packageCache().Load(url_, options_.cacheVersion)) {
      // Answered at the next poll, as a download would be.
      package_ = package;
      from_cache_ = true;
      return;
    }
  }
  if (IsNetworkAddress(url_)) {
    std::string name = PartialName(url_);
    auto tag = data_.ReadAllBytes(name + ".tag");
    auto bytes = data_.ReadAllBytes(name + ".part");
    if (tag && bytes && !bytes->empty()) {
      std::string text(tag->begin(), tag->end());
      // The .tag file holds the entity tag, a line break and the address. Without the break, `url`
      // is empty and cannot match, so the partial is dropped, as it is when only one of its two
      // files exists.
      size_t line = text.find('\n');
      std::string etag = text.substr(0, line);
      std::string url = line == std::string::npos ? "" : text.substr(line + 1);
      if (url == url_ && IsStrongTag(etag)) {
        body_ = std::move(*bytes);
        etag_ = etag;
      } else {
        DropPartial();
      }
    } else if (tag || bytes) {
      DropPartial();
    }
  }
  StartAttempt();
}

void ResumableDownload::StartAttempt() {
  ++attempts_;
  request_ = web_.Get(url_, ResponseKind::kBytes);
  for (const auto& [name, value] : options_.headers) request_->SetRequestHeader(name, value);
  // Stays 0 unless a range is really asked for; AttemptDone judges a 206 answer by it.
  requested_from_ = 0;
  if (IsNetworkAddress(url_)) {
    // Ranges count bytes as sent: no compression under them.
    request_->SetRequestHeader("Accept-Encoding", "identity");
    // With 500 bytes held this asks for "bytes=500-". If-Range makes the server send the whole
    // file with status 200 when its tag has changed, so old and new bytes are not joined.
    if (!body_.empty() && !etag_.empty()) {
      requested_from_ = body_.size();
      request_->SetRequestHeader("Range", "bytes=" + std::to_string(requested_from_) + "-");
      request_->SetRequestHeader("If-Range", etag_);
    }
  }
  (void)web_.Send(request_);
}

// Does nothing by itself between calls: a finished request is only handled here. A cache hit is
// reported as success with status 200.
bool ResumableDownload::Poll() {
  if (done_) return true;
  if (from_cache_) {
    done_ = true;
    result_ = RequestResult::kSuccess;
    response_code_ = 200;
    return true;
  }
  if (request_ && request_->isDone()) AttemptDone();
  return done_;
}

void ResumableDownload::AttemptDone() {
  // Moved out first, so that StartAttempt can set a new request and receivedBytes does not count
  // this one on top of body_.
  std::shared_ptr<WebRequest> r = std::move(request_);
  response_code_ = r->responseCode();
  const uint64_t limit = web_.limits().max_body_bytes;
  const std::string range_header = r->responseHeader("content-range");
  const std::string tag = r->responseHeader("etag");
  auto range = ParseContentRange(range_header);
  const bool ranged = response_code_ == 206;

  if (r->result() == RequestResult::kProtocolError) {
    // The retry asks for no range, as body_ is then empty, so this branch cannot follow itself.
    if (response_code_ == 416 && requested_from_ > 0 && attempts_ < options_.maxAttempts) {
      // What was kept no longer fits the file: start over.
      body_.clear(), etag_.clear(), total_ = 0;
      DropPartial();
      return StartAttempt();
    }
    // Other protocol errors are final, whatever attempts remain.
    DropPartial();
    return Fail(r->result(), r->error());
  }

  // Takes in what this attempt brought, whether it ended well or not.
  const Bytes& got = r->data();
  if (ranged) {
    // The part is appended to body_, so it must begin exactly where body_ ends: with 500 bytes
    // held, `first` has to be 500.
    if (requested_from_ == 0 || !range || range->first != requested_from_) {
      // A range we did not ask for: nothing of it can be trusted.
      body_.clear(), etag_.clear(), total_ = 0;
      DropPartial();
      if (attempts_ < options_.maxAttempts) return StartAttempt();
      return Fail(RequestResult::kDataProcessingError,
                  "the server answered a part of the file that was not asked for");
    }
    // Checked on the sum, since each part alone may stay under the limit.
    if (body_.size() + got.size() > limit)
      return Fail(RequestResult::kConnectionError,
                  "the answer is larger than the limit of " + std::to_string(limit) + " bytes");
    if (range->total) total_ = range->total;
    resumed_bytes_ = requested_from_;
    body_.insert(body_.end(), got.begin(), got.end());
  } else if (response_code_ >= 200) {
    // A whole answer: anything kept before belonged to another file.
    resumed_bytes_ = 0;
    // A length of encoded bytes says nothing of the decoded body's.
    std::string encoding = r->responseHeader("content-encoding");
    total_ = encoding.empty() || encoding == "identity" ? ParseLength(r->responseHeader("content-length")) : 0;
    // Body and tag are replaced together, so the tag in etag_ belongs to the bytes in body_.
    // Without a strong tag the download cannot be resumed.
    body_ = r->TakeData();
    etag_ = IsStrongTag(tag) ? tag : "";
  }

  if (r->succeeded()) return Finish();

  // A whole answer has been taken out of the request by now, so body_ is tested for it instead of
  // `got`. An attempt that got no answer leaves body_ and etag_ as they were.
  const bool progressed = (ranged && !got.empty()) || (!ranged && response_code_ >= 200 && !body_.empty());
  // Recognised by the wording of the error, so this search and that message must change together.
  const bool too_large = r->error().find("larger than the limit") != std::string::npos;
  // Retries only after new bytes came in, so each new attempt asks from further on. The partial is
  // saved before the retry, which lets a later run continue if this one is stopped. An attempt
  // without progress ends the download, but a partial already on disk stays as long as there is a
  // tag.
  if (progressed && !too_large && !etag_.empty() && IsNetworkAddress(url_)) {
    KeepPartial();
    if (attempts_ < options_.maxAttempts) return StartAttempt();
  } else if (etag_.empty()) {
    DropPartial();
  }
  Fail(r->result(), r->error());
}

void ResumableDownload::Finish() {
  // Drops the partial too, as continuing from wrong bytes would fail the same checks again.
  auto mismatch = [this](const std::string& why) {
    DropPartial();
    Fail(RequestResult::kDataProcessingError, why);
  };
  // A total of 0 means the server gave no usable length, and the check is skipped.
  if (total_ && body_.size() != total_)
    return mismatch("the download ended at " + std::to_string(body_.size()) + " of " +
                    std::to_string(total_) + " bytes");
  if (options_.expectedBytes && body_.size() != options_.expectedBytes)
    return mismatch("the download has " + std::to_string(body_.size()) + " bytes instead of " +
                    std::to_string(options_.expectedBytes));
  // Compared as text, so the expected digest must be written just as Sha256Hex writes it.
  if (!options_.sha256.empty() && Sha256Hex(body_.data(), body_.size()) != options_.sha256)
    return mismatch("the downloaded bytes do not match their digest");
  // The body is complete and leaves nothing to resume; if decoding fails below, the next download
  // starts from the first byte.
  DropPartial();
  if (options_.kind == ResponseKind::kTexture) {
    DecodedImage image = DecodeImage(body_, url_);
    if (!image.texture) return Fail(RequestResult::kDataProcessingError, image.error);
    texture_ = image.texture;
  } else if (options_.kind == ResponseKind::kAssetPackage) {
    std::string error;
    package_ = AssetPackage::Parse(body_, error);
    if (!package_) return Fail(RequestResult::kDataProcessingError, error);
    // Stored only after it has parsed. The result is ignored because the package is usable even
    // when the cache cannot be written.
    if (options_.cacheVersion >= 0) web_.packageCache().Store(url_, options_.cacheVersion, body_);
  }
  done_ = true;
  result_ = RequestResult::kSuccess;
}

void ResumableDownload::Fail(RequestResult result, std::string error) {
  request_.reset();
  done_ = true;
  // A failure must not carry a result that reads as success or as still running, so those two
  // become a connection error.
  result_ = result == RequestResult::kSuccess || result == RequestResult::kInProgress
                ? RequestResult::kConnectionError
                : result;
  error_ = error.empty() ? "the download failed" : std::move(error);
}

void ResumableDownload::KeepPartial() {
  std::string name = PartialName(url_);
  // The bytes first, the tag last: bytes without a tag are never used.
  data_.Delete(name + ".tag");
  // If either write fails, both files go, so Begin does not find half a partial.
  if (!data_.WriteAllBytes(name + ".part", body_) || !data_.WriteAllText(name + ".tag", etag_ + "\n" + url_))
    DropPartial();
}

void ResumableDownload::DropPartial() {
  std::string name = PartialName(url_);
  data_.Delete(name + ".tag");
  data_.Delete(name + ".part");
}

// With 500 bytes held and 200 arrived, a ranged answer counts 700. An answer without a range
// replaces what was held, so only its own bytes count; until the first of them arrives, the held
// size is shown.
uint64_t ResumableDownload::receivedBytes() const {
  if (!request_) return body_.size();
  uint64_t inflight = request_->downloadedBytes();
  if (requested_from_ == 0) return inflight;
  if (!request_->responseHeader("content-range").empty()) return body_.size() + inflight;
  return inflight > 0 ? inflight : body_.size();
}

uint64_t ResumableDownload::totalBytes() const {
  if (total_) return total_;
  if (request_) {
    if (auto range = ParseContentRange(request_->responseHeader("content-range")); range && range->total)
      return range->total;
    uint64_t length = ParseLength(request_->responseHeader("content-length"));
    // The length of a ranged answer covers only the part sent: 500 held and a length of 500 make
    // 1000.
    if (length) return requested_from_ > 0 && !request_->responseHeader("content-range").empty()
                           ? requested_from_ + length
                           : length;
  }
  // The caller's own figure comes last, and 0 here means the size is unknown.
  return options_.expectedBytes;
}

// Also 1 after a failure, so it tells that the download is over, not that it worked. An unknown
// total gives 0, and the cap covers more bytes arriving than were announced.
float ResumableDownload::progress() const {
  if (done_) return 1.0f;
  uint64_t total = totalBytes();
  if (total == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(receivedBytes()) / static_cast<float>(total));
}

}  // namespace platform
