/*
 * Splits, resolves, compares and rewrites addresses in functions that share no state. Parse and
 * ResolveWebAddress each work on a libcurl URL handle of their own, and Part copies pieces of it
 * into ordinary strings. HasScheme is a text test that decides what counts as absolute before
 * libcurl is asked. SameOrigin builds on Parse and Origin, while the query, percent and log
 * functions work on the text alone and so also take input that libcurl would refuse.
 */
#include "platform/webview/web_address.h"

#include <curl/curl.h>

#include <memory>

#include "platform/core/text.h"

namespace platform {

namespace {

// Frees the handle on every return path, including the early ones for addresses that cannot be
// read.
struct UrlHandleDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// Any scheme is read (messages use the app's own), the path is kept as
// written and nothing is decoded: the address is what the page gave.
constexpr unsigned kReadFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;

// The string libcurl hands out belongs to the caller, so it is copied and then released with
// curl_free. A part that the address lacks is an error code to libcurl and becomes nothing here,
// which lets each caller pick its own default.
std::optional<std::string> Part(CURLU* h, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(h, part, &value, flags) != CURLUE_OK || !value) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

// 'b' and 'B' both give 11; -1 marks a character that is no hex digit, which keeps it apart from
// the digit 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the text before the first colon counts. "/a:b" fails at the slash and ":80" has nothing
// before its colon, so neither has a scheme, while "host:80" passes with "host" as its scheme.
bool HasScheme(std::string_view address) {
  size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = address[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<WebAddress> WebAddress::Parse(std::string_view address) {
  if (!HasScheme(address)) return std::nullopt;
  UrlHandle h(curl_url());
  std::string text(address);
  if (!h || curl_url_set(h.get(), CURLUPART_URL, text.c_str(), kReadFlags) != CURLUE_OK)
    return std::nullopt;
  WebAddress out;
  out.scheme = ToLowerAscii(Part(h.get(), CURLUPART_SCHEME).value_or(""));
  out.host = ToLowerAscii(Part(h.get(), CURLUPART_HOST).value_or(""));
  // The flag makes libcurl report the scheme's default when no port is written: 443 for a plain
  // https address. For a scheme it knows no default for, the port stays 0.
  if (auto port = Part(h.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) out.port = std::atoi(port->c_str());
  out.path = Part(h.get(), CURLUPART_PATH).value_or("");
  out.query = Part(h.get(), CURLUPART_QUERY).value_or("");
  out.fragment = Part(h.get(), CURLUPART_FRAGMENT).value_or("");
  if (out.scheme.empty()) return std::nullopt;
  return out;
}

std::string WebAddress::Origin() const {
  return scheme + "://" + host + (port > 0 ? ":" + std::to_string(port) : "");
}

std::optional<std::string> ResolveWebAddress(std::string_view base, std::string_view reference) {
  UrlHandle h(curl_url());
  std::string base_text(base);
  if (!h || curl_url_set(h.get(), CURLUPART_URL, base_text.c_str(), kReadFlags) != CURLUE_OK)
    return std::nullopt;
  std::string ref(reference);
  // Leading and trailing blanks are not part of an address in a page.
  while (!ref.empty() && std::isspace(static_cast<unsigned char>(ref.back()))) ref.pop_back();
  size_t start = 0;
  while (start < ref.size() && std::isspace(static_cast<unsigned char>(ref[start]))) ++start;
  ref.erase(0, start);
  // An empty reference means the page itself, and one starting with '#' means the page without its
  // old fragment.
  if (ref.empty()) ref = base_text;
  if (ref.front() == '#') ref = base_text.substr(0, base_text.find('#'));
  // Another scheme's address stays as the page wrote it (messages to the
  // app are read from their text).
  if (HasScheme(ref)) {
    std::string scheme = ToLowerAscii(ref.substr(0, ref.find(':')));
    if (scheme != "http" && scheme != "https") return ref;
  }
  // Dot segments of a relative link are resolved; the rest stays as written.
  if (curl_url_set(h.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  curl_url_set(h.get(), CURLUPART_FRAGMENT, nullptr, 0);
  return Part(h.get(), CURLUPART_URL);
}

std::string SchemeOf(std::string_view address) {
  if (!HasScheme(address)) return "";
  return ToLowerAscii(address.substr(0, address.find(':')));
}

// Testing the scheme of `a` alone is enough, because the origins contain the scheme and must be
// equal.
bool SameOrigin(std::string_view a, std::string_view b) {
  auto pa = WebAddress::Parse(a);
  auto pb = WebAddress::Parse(b);
  // Only web pages have an origin to compare; other schemes' are opaque.
  return pa && pb && (pa->scheme == "http" || pa->scheme == "https") && !pa->host.empty() &&
         pa->Origin() == pb->Origin();
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a '%' among the last two bytes is copied as it
    // stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::map<std::string, std::string> QueryArguments(std::string_view query) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  // A '&' at the very end leads to one more round with an empty pair, which is skipped; after the
  // last pair `start` passes the size and ends the loop.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      // Decoding comes after the split, so "%26" or "%3D" inside a value cannot cut it. A pair
      // without '=' is a key with an empty value.
      std::string key = PercentDecode(pair.substr(0, eq));
      std::string value = eq == std::string_view::npos ? "" : PercentDecode(pair.substr(eq + 1));
      out.emplace(std::move(key), std::move(value));  // keeps the first
    }
    start = end + 1;
  }
  return out;
}

std::string PercentEncodePathSegment(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first: '/' is 0x2F, so it gives '2' and then 'F'. The unsigned loop variable
      // keeps both indexes within 0 to 15 for bytes above 127.
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string AddressForLog(std::string_view address) {
  std::string_view kept = address.substr(0, address.find_first_of("?#"));
  // No user name or password either.
  size_t scheme_end = kept.find("://");
  if (scheme_end != std::string_view::npos) {
    size_t host_start = scheme_end + 3;
    size_t path_start = kept.find('/', host_start);
    std::string_view authority = kept.substr(host_start, path_start == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : path_start - host_start);
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
      return std::string(kept.substr(0, host_start)) + std::string(kept.substr(host_start + at + 1));
  }
  return std::string(kept);
}

}  // namespace platform
