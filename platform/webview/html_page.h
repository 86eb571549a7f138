// HtmlPage: what the headless web view knows of a page, read with the
// gumbo HTML parser: its title, its visible text, its links, its forms
// with their fields, its base address and a meta refresh.
//
// Pages come from outside: the reader never recurses over the tree, and it
// refuses pages larger than kMaxHtmlBytes or nested deeper than
// kMaxHtmlDepth before the parser sees them (the parser's time and memory
// grow with the square of the nesting depth).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr size_t kMaxHtmlBytes = 16u << 20;
inline constexpr int kMaxHtmlDepth = 1024;

struct HtmlLink {
  std::string text;  // visible text, blanks collapsed
  std::string href;  // as written
};

struct HtmlField {
  enum class Kind { kInput, kTextArea, kSelect, kButton };
  Kind kind = Kind::kInput;
  std::string type;  // lower case: "text", "password", "hidden", "submit", ...
  std::string name;
  std::string value;  // current value (a select's chosen option)
  std::string label;  // a button's visible text
  bool checked = false;
  bool required = false;
  bool disabled = false;

  bool isSubmitButton() const;
};

struct HtmlForm {
  std::string action;  // as written; empty: the page's own address
  std::string method;  // "get" or "post"
  std::vector<HtmlField> fields;  // in document order
};

struct HtmlRefresh {
  double seconds = 0;
  std::string address;  // as written; empty: the page itself
};

struct HtmlPage {
  std::string title;
  std::string text;  // the visible text, one line per block
  std::string base;  // <base href>, as written
  std::vector<HtmlLink> links;
  std::vector<HtmlForm> forms;
  std::optional<HtmlRefresh> refresh;
};

// Nothing, with `error` set, for a page that is too large or too deep.
std::optional<HtmlPage> ReadHtmlPage(std::string_view html, std::string& error);

// Blanks (spaces, tabs, line ends) collapsed to single spaces and trimmed.
std::string CollapseBlanks(std::string_view text);

}  // namespace platform
