// Web pages and web-view messages: any bytes are read or refused, never a
// crash or a hang; a page that is read has bounded text; a message address
// always splits into its parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/webview/html_page.h"
#include "platform/webview/web_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto page = platform::ReadHtmlPage(text, error);
  // Bytes that are not UTF-8 read as U+FFFD, three bytes each.
  if (page && page->text.size() > 3 * text.size() + 1) std::abort();
  if (!page && error.empty()) std::abort();
  auto args = platform::QueryArguments(text);
  for (const auto& [key, value] : args)
    if (key.size() > text.size() || value.size() > text.size()) std::abort();
  platform::ResolveWebAddress("http://127.0.0.1:8080/a/b", text);
  std::string segment = platform::PercentEncodePathSegment(text);
  if (segment.find_first_of("/?#") != std::string::npos) std::abort();
  return 0;
}
