/*
 * Builds the shop's pages as complete HTML strings. The page functions put together a body and
 * pass it through one shared frame that adds the style and the Back and Close links. The frame
 * escapes the title but inserts the body and extra head as they are, so whoever builds those must
 * escape outside values first.
 */
#include "server/shop_pages.h"

namespace sculptora::shop {

namespace {

std::string Page(const std::string& title, const std::string& body, const std::string& head = "") {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">" + head +
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + HtmlEscape(title) + "</title><style>"
         "body{font-family:sans-serif;margin:0;background:#f4f2ef;color:#222}"
         "header{background:#2b2b35;color:#fff;padding:14px 18px;display:flex;gap:12px;align-items:center}"
         "header h1{font-size:20px;margin:0;flex:1}header a{color:#fff;text-decoration:none;"
         "border:1px solid #fff5;padding:6px 10px;border-radius:6px}"
         "main{padding:18px}form{display:grid;gap:10px;max-width:360px}"
         "input{font-size:17px;padding:9px;width:100%;box-sizing:border-box}button{font-size:17px;padding:10px;background:#b5473a;"
         "color:#fff;border:0;border-radius:6px}.error{color:#b00020}"
         "table{border-collapse:collapse}td,th{padding:6px 10px;border-bottom:1px solid #ddd}"
         "</style></head><body><header><a id=\"back\" href=\"webbly://back\">&larr; Back</a><h1>" +
         HtmlEscape(title) +
         "</h1><a id=\"close\" href=\"webbly://close\">Close</a></header><main>" + body +
         "</main></body></html>\n";
}

}  // namespace

// Looks at each character once, so the ampersands it adds are not escaped again: a<b&c becomes
// a&lt;b&amp;c. Both quote marks are covered, so the result also fits inside a quoted attribute.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UrlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char would break both isalnum and the table index. A space
  // becomes %20, and the two UTF-8 bytes C3 A4 become %C3%A4.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string SignInPage(const std::string& message) {
  std::string body;
  if (!message.empty()) body += "<p class=\"error\">" + HtmlEscape(message) + "</p>";
  // The field names are the ones the sign-in POST route reads.
  body +=
      "<form method=\"post\" action=\"/sign-in/\">"
      "<label>Login or e-mail<br><input name=\"login\" autocomplete=\"username\" required></label>"
      "<label>Password<br><input name=\"password\" type=\"password\" "
      "autocomplete=\"current-password\" required></label>"
      "<button type=\"submit\">Sign in</button></form>"
      "<p>No account? <a href=\"webbly://close\">Go on without one</a>.</p>";
  return Page("Sign in", body);
}

std::string SignedInPage(const std::string& message_address) {
  // Escaping turns the & between query fields into &amp;, which the browser undoes when it reads
  // the attribute. The script takes the address from the link, so it needs no separate escaping
  // for JavaScript.
  std::string href = HtmlEscape(message_address);
  // The refresh reaches browsers that run no script, as the headless view.
  return Page("Signed in",
              "<p>You are signed in.</p><p><a id=\"continue\" href=\"" + href +
                  "\">Continue in the app</a></p><script>window.location.href = " +
                  "document.getElementById('continue').href;</script>",
              "<meta http-equiv=\"refresh\" content=\"0; url=" + href + "\">");
}

// The e-mail is escaped here and the title by the frame; `body` is HTML and goes in unchanged.
std::string AccountPage(const std::string& title, const std::string& body, const Account* account) {
  std::string who = account ? "<p>Signed in as <b>" + HtmlEscape(account->email) + "</b></p>"
                            : "<p>You are not signed in.</p>";
  return Page(title, who + body);
}

std::string NotFoundPage(const std::string& what) {
  return Page("Not found", "<p>" + HtmlEscape(what) + " is not in the shop.</p>");
}

}  // namespace sculptora::shop
