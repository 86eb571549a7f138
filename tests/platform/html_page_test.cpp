// Web addresses and the headless view's reading of HTML pages.
#include <gtest/gtest.h>

#include <string>

#include "platform/webview/html_page.h"
#include "platform/webview/web_address.h"

using platform::HtmlPage;
using platform::ReadHtmlPage;

namespace {

HtmlPage Read(const std::string& html) {
  std::string error;
  auto page = ReadHtmlPage(html, error);
  EXPECT_TRUE(page) << error;
  return page ? *page : HtmlPage{};
}

TEST(WebAddress, ResolvesLinksAgainstTheirPageAsABrowserDoes) {
  struct Case {
    const char* base;
    const char* link;
    const char* resolved;
  } cases[] = {
      {"http://127.0.0.1:8080/sign-in/?kivo=1", "/my-account/orders/?kivo=1",
       "http://127.0.0.1:8080/my-account/orders/?kivo=1"},
      {"http://127.0.0.1:8080/a/b/page", "next", "http://127.0.0.1:8080/a/b/next"},
      {"http://127.0.0.1:8080/a/b/page", "../up", "http://127.0.0.1:8080/a/up"},
      {"http://127.0.0.1:8080/a/page?x=1", "?y=2", "http://127.0.0.1:8080/a/page?y=2"},
      {"http://127.0.0.1:8080/a/page", "#top", "http://127.0.0.1:8080/a/page"},
      {"http://127.0.0.1:8080/a/page", "", "http://127.0.0.1:8080/a/page"},
      {"http://127.0.0.1:8080/a/page", "  /spaced  ", "http://127.0.0.1:8080/spaced"},
      {"http://127.0.0.1:8080/a/page", "https://other.test/x", "https://other.test/x"},
      {"http://127.0.0.1:8080/a/page", "webbly://close", "webbly://close"},
      {"http://127.0.0.1:8080/a/page", " javascript:go()", "javascript:go()"},
      {"http://127.0.0.1:8080/a/page", "//cdn.test/lib", "http://cdn.test/lib"},
  };
  for (const Case& c : cases) {
    auto resolved = platform::ResolveWebAddress(c.base, c.link);
    ASSERT_TRUE(resolved) << c.link;
    EXPECT_EQ(*resolved, c.resolved) << c.link;
  }
  EXPECT_FALSE(platform::ResolveWebAddress("not an address", "x"));
}

TEST(WebAddress, OriginsCompareSchemeHostAndPort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"http://127.0.0.1:8080/sign-in/", "http://127.0.0.1:8080/other?x=1", true},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
      {"http://127.0.0.1/", "http://127.0.0.1:80/x", true},
      {"http://shop.test/", "https://shop.test/", false},
      {"http://SHOP.test/", "http://shop.test/", true},
      {"http://shop.test.evil/", "http://shop.test/", false},
      {"http://shop.test@evil.test/", "http://shop.test/", false},
      {"", "http://shop.test/", false},
      {"webbly://close", "webbly://close", false},  // no host: no origin
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SameOrigin(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(WebAddress, QueryArgumentsArePercentDecodedAndKeepTheirPlusSigns) {
  auto args = platform::QueryArguments("login=dev1%40sculptora.test&password=p%26ss%20w&token=YWJj+ZA%3D%3D&flag&login=second");
  EXPECT_EQ(args["login"], "dev1@sculptora.test");  // the first of repeated keys
  EXPECT_EQ(args["password"], "p&ss w");
  EXPECT_EQ(args["token"], "YWJj+ZA==");
  EXPECT_EQ(args["flag"], "");
  EXPECT_EQ(platform::PercentDecode("100%"), "100%");
  EXPECT_EQ(platform::PercentDecode("%zz%4"), "%zz%4");
  EXPECT_EQ(platform::PercentDecode("%41%62"), "Ab");
}

TEST(WebAddress, APathSegmentCannotLeaveItsSegment) {
  struct Case {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"10571", "10571"},
      {"../x?y#z", "..%2Fx%3Fy%23z"},
      {"a b/c", "a%20b%2Fc"},
      {"%2e%2e", "%252e%252e"},
      {"@evil.test", "%40evil.test"},
      {"\xc3\xa9", "%C3%A9"},
  };
  for (const Case& c : cases) {
    std::string encoded = platform::PercentEncodePathSegment(c.text);
    EXPECT_EQ(encoded, c.encoded);
    auto address = platform::WebAddress::Parse("http://127.0.0.1:8080/product/" + encoded);
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(address->host, "127.0.0.1");
    EXPECT_EQ(address->path, "/product/" + encoded);
    EXPECT_EQ(address->query, "");
    EXPECT_EQ(address->fragment, "");
  }
}

TEST(WebAddress, LogFormDropsQueriesAndUserInfo) {
  EXPECT_EQ(platform::AddressForLog("http://127.0.0.1:8080/sign-in/?kivo=1#x"), "http://127.0.0.1:8080/sign-in/");
  EXPECT_EQ(platform::AddressForLog("webbly://signin?login=a&password=b"), "webbly://signin");
  EXPECT_EQ(platform::AddressForLog("https://user:secret@shop.test/p"), "https://shop.test/p");
}

TEST(HtmlPage, ReadsTitleVisibleTextAndLinks) {
  HtmlPage page = Read(R"(<!DOCTYPE html><html><head><title>  Sign
    in </title><style>body{color:red}</style><script>var hidden = "not text";</script></head>
    <body><header><a id="back" href="webbly://back">&larr; Back</a><h1>Sign in</h1>
    <a href="webbly://close">Close</a></header>
    <main><p>Welcome <b>back</b>,   friend.</p><p hidden>secret paragraph</p>
    <div style="display: none">also hidden</div><ul><li>one<li>two</ul>
    <a href="/x"><span>Multi</span>
       <span>part</span></a><noscript>no script</noscript></main></body></html>)");
  EXPECT_EQ(page.title, "Sign in");
  EXPECT_EQ(page.text, "\xe2\x86\x90 Back\nSign in\nClose\nWelcome back, friend.\none\ntwo\nMulti part");
  ASSERT_EQ(page.links.size(), 3u);
  EXPECT_EQ(page.links[0].text, "\xe2\x86\x90 Back");
  EXPECT_EQ(page.links[0].href, "webbly://back");
  EXPECT_EQ(page.links[1].text, "Close");
  EXPECT_EQ(page.links[2].text, "Multi part");
}

TEST(HtmlPage, ReadsFormsWithTheirFieldsInOrder) {
  HtmlPage page = Read(R"(<form id="search"><input name="q"></form>
    <form method="POST" action="/sign-in/">
      <input type="hidden" name="nonce" value="n1">
      <label>Login<input name="login" required></label>
      <input name="password" type="password" value="prefilled">
      <input type="checkbox" name="remember" checked>
      <input type="radio" name="lang" value="de"><input type="radio" name="lang" value="en" checked>
      <select name="size"><option value="s">Small</option><option selected>Large</option></select>
      <textarea name="note">a note</textarea>
      <input type="submit" name="go" value="Go on">
      <button name="action" value="signin">Sign <b>in</b></button>
      <button type="button">Not a submit</button>
      <input type="submit" disabled value="Off">
    </form><input name="outside">)");
  ASSERT_EQ(page.forms.size(), 2u);
  EXPECT_EQ(page.forms[0].method, "get");
  EXPECT_EQ(page.forms[0].action, "");
  const auto& form = page.forms[1];
  EXPECT_EQ(form.method, "post");
  EXPECT_EQ(form.action, "/sign-in/");
  std::vector<std::string> names;
  for (const auto& f : form.fields) names.push_back(f.name + ":" + f.type + ":" + f.value);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "nonce:hidden:n1", "login:text:", "password:password:prefilled",
                       "remember:checkbox:", "lang:radio:de", "lang:radio:en", "size:select:Large",
                       "note:textarea:a note", "go:submit:Go on", "action:submit:signin",
                       ":button:", ":submit:Off"}));
  EXPECT_TRUE(form.fields[1].required);
  EXPECT_TRUE(form.fields[3].checked);
  EXPECT_EQ(form.fields[8].label, "Go on");
  EXPECT_EQ(form.fields[9].label, "Sign in");
  EXPECT_TRUE(form.fields[9].isSubmitButton());
  EXPECT_FALSE(form.fields[10].isSubmitButton());
  EXPECT_FALSE(form.fields[11].isSubmitButton());
}

TEST(HtmlPage, ReadsBaseAndMetaRefresh) {
  struct Case {
    const char* meta;
    double seconds;
    const char* address;
  } cases[] = {
      {R"(<meta http-equiv="refresh" content="0; url=webbly://signin?a=1">)", 0, "webbly://signin?a=1"},
      {R"(<meta http-equiv="Refresh" content="2;URL='/next'">)", 2, "/next"},
      {R"(<meta http-equiv="refresh" content="5">)", 5, ""},
  };
  for (const Case& c : cases) {
    HtmlPage page = Read(std::string("<html><head><base href=\"/root/\">") + c.meta + "</head></html>");
    ASSERT_TRUE(page.refresh) << c.meta;
    EXPECT_EQ(page.refresh->seconds, c.seconds);
    EXPECT_EQ(page.refresh->address, c.address);
    EXPECT_EQ(page.base, "/root/");
  }
  EXPECT_FALSE(Read(R"(<meta http-equiv="refresh" content="soon">)").refresh);
}

TEST(HtmlPage, HostilePagesAreRefusedOrReadWithoutHarm) {
  std::string error;
  // Deep nesting costs the parser the square of its depth in time and
  // memory; such a page is refused before it is parsed.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  EXPECT_FALSE(ReadHtmlPage(deep, error));
  EXPECT_NE(error.find("deep"), std::string::npos);
  std::string spans;
  for (int i = 0; i < 2000; ++i) spans += "<span class=a>";
  EXPECT_FALSE(ReadHtmlPage(spans, error));
  EXPECT_FALSE(ReadHtmlPage(std::string(platform::kMaxHtmlBytes + 1, 'a'), error));

  // What does not deepen the tree is read, however much of it there is.
  std::string flat = "<ul>";
  for (int i = 0; i < 5000; ++i) flat += "<li>item<p>para<br><img src=x>";
  EXPECT_TRUE(ReadHtmlPage(flat, error)) << error;
  std::string closed;
  for (int i = 0; i < 5000; ++i) closed += "<div>x</div><!-- <div><div> -->";
  EXPECT_TRUE(ReadHtmlPage(closed, error)) << error;
  std::string script = "<script>";
  for (int i = 0; i < 5000; ++i) script += "s += '<div>';";
  script += "</script><p>after</p>";
  auto read = ReadHtmlPage(script, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->text, "after");

  // Bytes that are not HTML, nor UTF-8, and tags cut short.
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xff));
  EXPECT_TRUE(ReadHtmlPage(junk, error));
  EXPECT_TRUE(ReadHtmlPage("<a href=\"x", error));
  EXPECT_TRUE(ReadHtmlPage("<form><input name=", error));
  EXPECT_TRUE(ReadHtmlPage("", error));
}

}  // namespace
