// Web addresses for the web views: parsing into parts, resolving a link
// against its page, origins, query arguments and percent-encoding. Parsing
// and resolving go through libcurl's URL interface, so the web views and
// the web client read an address the same way.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct WebAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case
  int port = 0;        // the explicit port, else the scheme's default (0 if none)
  std::string path;    // as written, percent-encoded, "/" at least for http(s)
  std::string query;   // without the '?'
  std::string fragment;

  // Nothing for text that is not an absolute address with a scheme.
  static std::optional<WebAddress> Parse(std::string_view address);
  // "scheme://host:port".
  std::string Origin() const;
};

// `reference` (absolute or relative) read against the address of its page;
// nothing when either cannot be read. The fragment is dropped.
std::optional<std::string> ResolveWebAddress(std::string_view base, std::string_view reference);

// The scheme of an address in lower case ("" when it has none).
std::string SchemeOf(std::string_view address);

// True when both are http(s) addresses with the same scheme, host and port.
bool SameOrigin(std::string_view a, std::string_view b);

// "a=1&b=x%20y" -> {a: "1", b: "x y"}. Keys and values are percent-decoded
// ('+' stays '+': a Base64 value keeps its plus signs); the first of
// repeated keys wins.
std::map<std::string, std::string> QueryArguments(std::string_view query);

// %XX sequences turned into bytes; malformed ones are kept as written.
std::string PercentDecode(std::string_view text);

// Every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX, so the
// text stays one path segment: "../x?y#z" -> "..%2Fx%3Fy%23z".
std::string PercentEncodePathSegment(std::string_view text);

// An address without its query and fragment, for log lines: queries may
// carry what must not be logged.
std::string AddressForLog(std::string_view address);

}  // namespace platform
