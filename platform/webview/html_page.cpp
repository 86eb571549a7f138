/*
 * Turns the bytes of an HTML page into its title, visible text, links, forms and refresh.
 * ReadHtmlPage checks the size and the estimated nesting before gumbo parses anything, then walks
 * the tree once to collect the structure and once more for the text. Both walks keep their own
 * stack, so a deep tree costs heap memory rather than call stack. Page text, link texts and button
 * labels pass through LineWriter, which gives them the same rules for blanks. What is kept is
 * copied into strings, because the tree is freed before the page is returned.
 */
#include "platform/webview/html_page.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/core/text.h"

namespace platform {

namespace {

// Works on single bytes, so a no-break space in UTF-8 is not a blank and stays in the text.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsTagChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Elements that never hold children, and elements whose end tag is often
// left out (they close themselves on the next sibling): neither deepens
// the tree.
bool NeverNests(std::string_view tag) {
  static const char* const kTags[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                      "link", "meta", "param", "source", "track", "wbr", "keygen",
                                      "p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th",
                                      "thead", "tbody", "tfoot", "rb", "rt", "rp", "colgroup"};
  for (const char* t : kTags)
    if (tag == t) return true;
  return false;
}

// Inside these a "<" is read as text, so markup quoted in a script must not count as nesting.
bool HoldsRawText(std::string_view tag) {
  return tag == "script" || tag == "style" || tag == "textarea" || tag == "title" || tag == "xmp" ||
         tag == "noscript" || tag == "iframe" || tag == "noembed" || tag == "noframes" ||
         tag == "plaintext";
}

// An upper bound of the element nesting the page asks for, from its tags
// alone (comments and raw text skipped). It stops counting past `limit`.
int EstimateDepth(std::string_view html, int limit) {
  // For "<div><b>x</b></div>" the depth goes 1, 2, 1, 0 and the result is 2.
  int depth = 0, deepest = 0;
  size_t i = 0;
  const size_t n = html.size();
  // The caller needs to know just whether the limit is passed, so the scan ends at the first depth
  // beyond it.
  while (i < n && deepest <= limit) {
    size_t lt = html.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= n) break;
    if (html.compare(lt, 4, "<!--") == 0) {
      size_t end = html.find("-->", lt + 4);
      // A comment that is never closed runs to the end of the page.
      i = end == std::string_view::npos ? n : end + 3;
      continue;
    }
    bool closing = html[lt + 1] == '/';
    size_t name_start = lt + (closing ? 2 : 1);
    size_t name_end = name_start;
    while (name_end < n && IsTagChar(html[name_end])) ++name_end;
    // No name follows, as in "a < b" or "<!doctype html>": step past this "<" and look for the
    // next one.
    if (name_end == name_start) {
      i = lt + 1;
      continue;
    }
    std::string tag = ToLowerAscii(html.substr(name_start, name_end - name_start));
    size_t gt = html.find('>', name_end);
    if (gt == std::string_view::npos) break;
    bool self_closing = gt > 0 && html[gt - 1] == '/';
    i = gt + 1;
    if (NeverNests(tag)) continue;
    if (closing) {
      // Stray end tags must not take the depth below zero, or the elements opened after them would
      // be counted too low.
      depth = std::max(0, depth - 1);
      continue;
    }
    if (self_closing) continue;
    deepest = std::max(deepest, ++depth);
    if (HoldsRawText(tag)) {
      std::string end_tag = "</" + tag;
      size_t close = i;
      // Case-insensitive search for the end tag.
      while (close < n) {
        close = html.find("</", close);
        if (close == std::string_view::npos) break;
        // Compares just the start of the tag, so "</SCRIPT >" ends a script as well.
        if (ToLowerAscii(html.substr(close, end_tag.size())) == end_tag) break;
        close += 2;
      }
      if (close == std::string_view::npos) break;
      // Leaves the end tag for the main loop, which reads it as a closing tag and takes the depth
      // back down.
      i = close;
    }
  }
  return deepest;
}

// Null means that the attribute is absent; one written without a value gives an empty string,
// which lets callers test flags by presence. The pointer belongs to the parse tree and dies with
// it.
const char* Attribute(const GumboNode* node, const char* name) {
  if (node->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  return a ? a->value : nullptr;
}

std::string AttributeOr(const GumboNode* node, const char* name, const char* fallback = "") {
  const char* v = Attribute(node, name);
  return v ? v : fallback;
}

// The node's data is a union, so the tag may be read only after the type is checked.
GumboTag TagOf(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT ? node->v.element.tag : GUMBO_TAG_UNKNOWN;
}

// Looks at the node's own attributes and inline style, not at its ancestors; VisibleText covers
// descendants by leaving out the whole subtree.
bool IsHidden(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT) return false;
  if (Attribute(node, "hidden")) return true;
  std::string style = ToLowerAscii(AttributeOr(node, "style"));
  // With blanks removed and letters lowered, "Display : None" matches as well.
  style.erase(std::remove_if(style.begin(), style.end(), IsBlank), style.end());
  return style.find("display:none") != std::string::npos;
}

// VisibleText applies this to its root too, so it would give nothing for a select or a textarea;
// FieldOf reads those through their options and their raw text. Buttons are not listed, so their
// labels are part of the page's text.
bool IsInvisibleContent(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
      return true;
    default:
      return false;
  }
}

// Table cells are left out so that a row stays on one line. A label is listed, which puts it on a
// line of its own.
bool IsBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BODY: case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_H1:
    case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HR: case GUMBO_TAG_LI: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_P:
    case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_TR: case GUMBO_TAG_UL:
    case GUMBO_TAG_LABEL:
      return true;
    default:
      return false;
  }
}

// Collects text as lines: blanks collapse within a line, blocks and <br>
// end lines, empty lines are dropped.
class LineWriter {
 public:
  void Text(std::string_view text) {
    for (char c : text) {
      if (IsBlank(c)) {
        // A blank is noted, not written, until a visible character follows. That drops blanks at
        // both ends of a line: "  a \n b " becomes "a b".
        pending_space_ = !line_.empty();
      } else {
        if (pending_space_) line_.push_back(' ');
        pending_space_ = false;
        line_.push_back(c);
      }
    }
  }
  // Acts like a blank in the text, so neighbouring cells are kept apart without doubling a blank
  // that is already there.
  void Separate() { pending_space_ = !line_.empty(); }
  void Break() {
    if (!line_.empty()) {
      // The newline goes in front of a line that follows another, so the text has none at either
      // end, and a repeated Break adds nothing.
      if (!out_.empty()) out_.push_back('\n');
      out_ += line_;
    }
    line_.clear();
    pending_space_ = false;
  }
  // Ends the last line first, or it would be lost. The text is moved out, so the writer has done
  // its work after this.
  std::string Take() {
    Break();
    return std::move(out_);
  }

 private:
  std::string out_;
  std::string line_;
  bool pending_space_ = false;
};

// Visible text under `root`, walking with an explicit stack.
std::string VisibleText(const GumboNode* root) {
  LineWriter writer;
  struct Frame {
    const GumboNode* node;
    // The child to visit next; it lets an element be taken up again where it was left when its
    // child is finished.
    unsigned next_child;
  };
  std::vector<Frame> stack{{root, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const GumboNode* node = f.node;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      writer.Text(node->v.text.text);
      stack.pop_back();
      continue;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT &&
        node->type != GUMBO_NODE_TEMPLATE) {
      stack.pop_back();
      continue;
    }
    GumboTag tag = TagOf(node);
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    // Runs when an element is entered; on the way back from a child the index is already above
    // zero. An element without children passes here once and goes straight on to its closing
    // steps.
    if (f.next_child == 0) {
      if (node->type == GUMBO_NODE_ELEMENT && (IsInvisibleContent(tag) || IsHidden(node))) {
        stack.pop_back();
        continue;
      }
      if (tag == GUMBO_TAG_BR) writer.Break();
      if (IsBlock(tag)) writer.Break();
      if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) writer.Separate();
      if (tag == GUMBO_TAG_BUTTON) writer.Separate();
    }
    if (f.next_child < children.length) {
      // The index moves on before the push, since the push may move the frames in memory.
      const auto* child = static_cast<const GumboNode*>(children.data[f.next_child++]);
      stack.push_back({child, 0});  // `f` is not used after this
      continue;
    }
    // Reached after the last child. A row with the cells a and b breaks, writes "a", separates,
    // writes "b" and breaks again, giving the line "a b".
    if (IsBlock(tag)) writer.Break();
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_BUTTON) writer.Separate();
    stack.pop_back();
  }
  return writer.Take();
}

// Every element in document order, without recursion.
template <class Visit>
void ForEachElement(const GumboNode* root, Visit visit) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      if (!visit(node)) continue;  // false: skip this subtree
      children = &node->v.element.children;
    }
    if (!children) continue;
    // Pushed last to first, so the first child is popped first and document order holds. The test
    // comes before the decrement takes effect in the body, so an unsigned index and an empty list
    // are both fine.
    for (unsigned i = children->length; i-- > 0;)
      stack.push_back(static_cast<const GumboNode*>(children->data[i]));
  }
}

// The text children of an element that holds raw text (<title>).
std::string OwnText(const GumboNode* e) {
  std::string text;
  for (unsigned i = 0; i < e->v.element.children.length; ++i) {
    auto* c = static_cast<const GumboNode*>(e->v.element.children.data[i]);
    if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE) text += c->v.text.text;
  }
  return text;
}

HtmlField FieldOf(const GumboNode* node) {
  HtmlField field;
  field.name = AttributeOr(node, "name");
  // Presence is what counts: required="false" still makes the field required.
  field.required = Attribute(node, "required") != nullptr;
  field.disabled = Attribute(node, "disabled") != nullptr;
  switch (TagOf(node)) {
    case GUMBO_TAG_TEXTAREA:
      field.kind = HtmlField::Kind::kTextArea;
      field.type = "textarea";
      field.value = OwnText(node);
      break;
    case GUMBO_TAG_SELECT: {
      field.kind = HtmlField::Kind::kSelect;
      field.type = "select";
      bool chosen = false;
      ForEachElement(node, [&](const GumboNode* e) {
        if (TagOf(e) != GUMBO_TAG_OPTION) return true;
        // An option without a value attribute stands for its text, while one with value="" stands
        // for the empty string.
        std::string value = Attribute(e, "value") ? AttributeOr(e, "value") : CollapseBlanks(VisibleText(e));
        if (!chosen && (Attribute(e, "selected") || field.value.empty())) field.value = value;
        // Keeps later options from replacing the first selected one: with a, then b and c both
        // selected, the value goes from a to b and stays there.
        if (Attribute(e, "selected")) chosen = true;
        return false;
      });
      break;
    }
    case GUMBO_TAG_BUTTON:
      field.kind = HtmlField::Kind::kButton;
      // A button without a type submits its form.
      field.type = ToLowerAscii(AttributeOr(node, "type", "submit"));
      field.value = AttributeOr(node, "value");
      field.label = CollapseBlanks(VisibleText(node));
      break;
    default:
      field.kind = HtmlField::Kind::kInput;
      field.type = ToLowerAscii(AttributeOr(node, "type", "text"));
      field.value = AttributeOr(node, "value");
      field.checked = Attribute(node, "checked") != nullptr;
      // The fallback label is for finding the button; the value that is sent stays empty.
      if (field.type == "submit") field.label = Attribute(node, "value") ? field.value : "Submit";
      if (field.type == "image") field.label = AttributeOr(node, "alt");
      break;
  }
  return field;
}

std::optional<HtmlRefresh> RefreshOf(const GumboNode* meta) {
  if (ToLowerAscii(AttributeOr(meta, "http-equiv")) != "refresh") return std::nullopt;
  std::string content = AttributeOr(meta, "content");
  char* end = nullptr;
  // Reads the leading number and leaves `end` at what follows. "5; url=/next" gives 5 and the rest
  // "; url=/next", where "url" is at 2 and "=" at 5, so the address is "/next".
  double seconds = std::strtod(content.c_str(), &end);
  // Content that does not start with a number, or starts with a negative one, sets no refresh.
  if (end == content.c_str() || seconds < 0) return std::nullopt;
  HtmlRefresh refresh;
  refresh.seconds = seconds;
  std::string rest(end);
  // The search runs on a lowered copy, but the address is cut from the original, because letter
  // case matters in it.
  size_t url_at = ToLowerAscii(rest).find("url");
  if (url_at != std::string::npos) {
    size_t eq = rest.find('=', url_at);
    if (eq != std::string::npos) {
      std::string address = CollapseBlanks(rest.substr(eq + 1));
      // Takes the address out of its quotes and drops what follows the closing one; if that is
      // missing, the rest is kept.
      if (!address.empty() && (address.front() == '\'' || address.front() == '"')) {
        char quote = address.front();
        address.erase(0, 1);
        size_t close = address.find(quote);
        if (close != std::string::npos) address.erase(close);
      }
      refresh.address = address;
    }
  }
  return refresh;
}

}  // namespace

// A disabled button cannot submit, so it is neither listed by its label nor pressed.
bool HtmlField::isSubmitButton() const {
  if (disabled) return false;
  if (kind == Kind::kButton) return type == "submit";
  return kind == Kind::kInput && (type == "submit" || type == "image");
}

// Text turns line breaks into blanks, so the result is a single line: "Add \n to cart " becomes
// "Add to cart".
std::string CollapseBlanks(std::string_view text) {
  LineWriter writer;
  writer.Text(text);
  return writer.Take();
}

std::optional<HtmlPage> ReadHtmlPage(std::string_view html, std::string& error) {
  // This check and the next come before the parser, so a page over either limit costs no tree. The
  // shift by 20 turns bytes into MB for the message.
  if (html.size() > kMaxHtmlBytes) {
    error = "the page is larger than " + std::to_string(kMaxHtmlBytes >> 20) + " MB";
    return std::nullopt;
  }
  if (EstimateDepth(html, kMaxHtmlDepth) > kMaxHtmlDepth) {
    error = "the page nests its elements more than " + std::to_string(kMaxHtmlDepth) + " deep";
    return std::nullopt;
  }
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (!output) {
    error = "the page cannot be read";
    return std::nullopt;
  }
  HtmlPage page;
  const GumboNode* body = nullptr;
  HtmlForm* form = nullptr;
  const GumboNode* form_node = nullptr;
  ForEachElement(output->document, [&](const GumboNode* e) {
    switch (TagOf(e)) {
      case GUMBO_TAG_TITLE:
        // The first title with text in it wins; the base and the refresh below follow the same
        // rule of the first usable one.
        if (page.title.empty()) page.title = CollapseBlanks(OwnText(e));
        return false;
      case GUMBO_TAG_BASE:
        if (page.base.empty()) page.base = AttributeOr(e, "href");
        return false;
      case GUMBO_TAG_META:
        if (!page.refresh) page.refresh = RefreshOf(e);
        return false;
      case GUMBO_TAG_BODY:
        if (!body) body = e;
        return true;
      case GUMBO_TAG_A:
        if (Attribute(e, "href") && !IsHidden(e))
          page.links.push_back({CollapseBlanks(VisibleText(e)), AttributeOr(e, "href")});
        return true;
      case GUMBO_TAG_FORM:
        // Anything but "post" is stored as "get", so SubmitForm can tell the two apart with one
        // comparison.
        page.forms.push_back({AttributeOr(e, "action"),
                              ToLowerAscii(AttributeOr(e, "method", "get")) == "post" ? "post" : "get",
                              {}});
        // Points into page.forms, whose elements may move when it grows, so it is set anew after
        // each push.
        form = &page.forms.back();
        form_node = e;
        return true;
      case GUMBO_TAG_INPUT:
      case GUMBO_TAG_TEXTAREA:
      case GUMBO_TAG_SELECT:
      case GUMBO_TAG_BUTTON: {
        // A control belongs to the form it lies in.
        const GumboNode* up = e->parent;
        while (up && up != form_node) up = up->parent;
        // Before the first form both `up` and form_node are null and would compare equal, so
        // `form` is tested too. A control placed after its form has ended climbs to the top
        // without meeting form_node and is left out.
        if (form && up == form_node) form->fields.push_back(FieldOf(e));
        return TagOf(e) == GUMBO_TAG_BUTTON;
      }
      default:
        return true;
    }
  });
  // A tree without a body is read from the document itself.
  page.text = VisibleText(body ? body : output->document);
  // Takes the same options as the parse, since they carry the allocator. `body` and form_node are
  // dangling after this.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return page;
}

}  // namespace platform
