// The JSON object reader: kinds, string values and JSON text forms, fields in
// document order, arrays, texts that are not JSON, the nesting limit; and
// log excerpts of long texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/json_reader.h"
#include "platform/core/log.h"

using platform::JsonDocument;

namespace {

TEST(JsonReader, EachKindGivesItsValueAndItsJsonText) {
  struct Case {
    const char* json;
    const char* kind;
    const char* text;  // JsonText()
  } cases[] = {
      {R"("caf\u00e9 \"x\"")", "string", R"("café \"x\"")"},
      {"42", "number", "42"},
      {"-7", "number", "-7"},
      {"1.5", "number", "1.5"},
      {"true", "boolean", "true"},
      {"null", "null", "null"},
      {"[1, \"a\"]", "array", "[1,\"a\"]"},
      {R"({"b": 1, "a": 2})", "object", R"({"b":1,"a":2})"},
  };
  for (const Case& c : cases) {
    auto doc = JsonDocument::Parse(c.json);
    ASSERT_TRUE(doc) << c.json;
    platform::JsonValue v = doc->root();
    std::string kind = v.isString() ? "string" : v.isNumber() ? "number" : v.isBoolean() ? "boolean"
                     : v.isNull() ? "null" : v.isArray() ? "array" : v.isObject() ? "object" : "?";
    EXPECT_EQ(kind, c.kind) << c.json;
    EXPECT_EQ(v.JsonText(), c.text) << c.json;
    EXPECT_EQ(v.isPrimitive(), kind != "array" && kind != "object") << c.json;
    // StringValue does not convert: 42 gives no value, not "42".
    EXPECT_EQ(v.StringValue().has_value(), kind == "string") << c.json;
  }
  EXPECT_EQ(JsonDocument::Parse(R"("caf\u00e9")")->root().StringValue(), "café");
}

// A number one above INT64_MAX has no integer value, so it is neither wrapped nor rounded. A
// quoted "1" is not converted either.
TEST(JsonReader, OnlyWholeNumbersAreIntegers) {
  struct Case {
    const char* json;
    std::optional<int64_t> integer;
  } cases[] = {
      {"0", 0}, {"-12", -12}, {"9223372036854775807", INT64_MAX}, {"9223372036854775808", std::nullopt},
      {"1.5", std::nullopt}, {"\"1\"", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonDocument::Parse(c.json)->root().IntegerValue(), c.integer) << c.json;
  EXPECT_EQ(JsonDocument::Parse("2.5")->root().NumberValue(), 2.5);
  EXPECT_EQ(JsonDocument::Parse("false")->root().BooleanValue(), false);
  // This tests that the optional is empty, as 0 is not a boolean. The line above compares with
  // false instead, because a plain truth test could not tell a missing value from a present one.
  EXPECT_FALSE(JsonDocument::Parse("0")->root().BooleanValue());
}

TEST(JsonReader, ObjectFieldsComeInDocumentOrderAndAreFoundByName) {
  auto doc = JsonDocument::Parse(R"({"zeta": 1, "alpha": {"inner": [10, 20, 30]}, "mid": "m"})");
  ASSERT_TRUE(doc);
  std::string keys;
  for (const auto& field : doc->root().Fields()) keys += std::string(field.key) + ",";
  EXPECT_EQ(keys, "zeta,alpha,mid,");
  EXPECT_EQ(doc->root().size(), 3u);
  auto inner = doc->root().Find("alpha")->Find("inner");
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner->size(), 3u);
  EXPECT_EQ((*inner)[2].IntegerValue(), 30);
  EXPECT_FALSE(doc->root().Find("missing"));
  EXPECT_FALSE(doc->root().Find("mid")->Find("x")) << "a string has no fields";
  EXPECT_TRUE(doc->root().Find("mid")->Fields().empty());
  // Asking a number for its size is allowed and gives 0, just as Fields on a string gives an empty
  // list.
  EXPECT_EQ(doc->root().Find("zeta")->size(), 0u);
}

TEST(JsonReader, TextsThatAreNotOneJsonValueAreRefusedWithWhereTheyBreak) {
  for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{} {}", "\"\xff\"", "{'a': 1}"}) {
    std::string error;
    EXPECT_FALSE(JsonDocument::Parse(text, &error)) << text;
    EXPECT_NE(error.find("not JSON"), std::string::npos) << text;
  }
  std::string error;
  EXPECT_FALSE(JsonDocument::Parse("[1, 2, x]", &error));
  // The x is at index 7, so the reported 8 counts the bytes up to and including it.
  EXPECT_EQ(error, "not JSON (at byte 8)");
  EXPECT_FALSE(JsonDocument::Parse("[1]x"));
}

// Nested(2) gives [[]].
std::string Nested(int depth) {
  return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

// {"a":{"a":...{}...}}
std::string NestedObjects(int depth) {
  std::string s;
  // Counting starts at 1 because the innermost {} is itself a level: depth 3 gives {"a":{"a":{}}}.
  // The depth must be at least 1, as depth - 1 is turned into an unsigned length below.
  for (int i = 1; i < depth; ++i) s += "{\"a\":";
  s += "{}";
  s += std::string(static_cast<size_t>(depth - 1), '}');
  return s;
}

TEST(JsonReader, DocumentsUpToTheDepthLimitReadAndDeeperOnesAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    const char* error_part;
  };
  // Arrays and objects count toward the same limit, so one object around 64 arrays makes 65 levels
  // and is refused. The unclosed brackets must be reported as too deep, although they are not
  // valid JSON either.
  const Case cases[] = {
      {"64 arrays", Nested(64), true, ""},
      {"65 arrays", Nested(65), false, "nested deeper than 64 levels"},
      {"64 objects", NestedObjects(64), true, ""},
      {"65 objects", NestedObjects(65), false, "nested deeper than 64 levels"},
      {"arrays and objects mixed past the limit", "{\"a\":" + Nested(64) + "}", false, "nested deeper"},
      {"deep but never closed", std::string(100000, '['), false, "nested deeper"},
      {"a flat document", R"({"list":["a","b"],"n":1.5,"t":true,"z":null})", true, ""},
      {"a cut document", R"({"list":["a",)", false, "not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(JsonDocument::Parse(c.text, &error).has_value(), c.ok) << error;
    // The rows that parse have an empty error_part, which is found in any string, so this check
    // only binds the refused rows.
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    std::string scan_error;
    EXPECT_EQ(platform::JsonWithinDepth(c.text, platform::kJsonMaxDepth, scan_error), c.ok);
    // The scan must agree with Parse in wording as well as verdict, even for the cut document,
    // whose error concerns syntax and not depth.
    EXPECT_EQ(scan_error, error);
  }
  std::string error;
  // The third argument replaces the default limit of 64. The limit is inclusive: 10 levels pass
  // and 11 fail.
  EXPECT_TRUE(JsonDocument::Parse(Nested(10), &error, 10));
  EXPECT_FALSE(JsonDocument::Parse(Nested(11), &error, 10));
  EXPECT_EQ(error, "nested deeper than 10 levels");
}

TEST(JsonReader, MegabytesOfOpenBracketsAreRefusedWithoutBuildingThem) {
  // Built in full, these would take gigabytes (one value and one stack
  // entry per bracket).
  std::string brackets(32 << 20, '[');
  std::string error;
  EXPECT_FALSE(JsonDocument::Parse(brackets, &error));
  EXPECT_EQ(error, "nested deeper than 64 levels");
  EXPECT_FALSE(platform::JsonWithinDepth(brackets, 64, error));
}

TEST(JsonReader, AMovedDocumentKeepsItsValuesValid) {
  auto doc = JsonDocument::Parse(R"({"name": "robot"})");
  ASSERT_TRUE(doc);
  // This value is taken before the document moves and read afterwards, so it must not depend on
  // the address of the JsonDocument object it came from.
  platform::JsonValue name = *doc->root().Find("name");
  JsonDocument moved = std::move(*doc);
  EXPECT_EQ(name.StringValue(), "robot");
  EXPECT_EQ(moved.root().Find("name")->StringValue(), "robot");
}

TEST(LogExcerpt, ShortTextsStayWholeAndLongOnesKeepAPrefixAndTheirSize) {
  EXPECT_EQ(platform::LogExcerpt("short answer"), "short answer");
  std::string exact(4096, 'a');
  EXPECT_EQ(platform::LogExcerpt(exact), exact);
  std::string big(10 << 20, 'b');
  std::string excerpt = platform::LogExcerpt(big);
  // With 4096 bytes of prefix kept, this leaves at most 103 bytes for the note about the full
  // size.
  EXPECT_LT(excerpt.size(), 4200u);
  EXPECT_EQ(excerpt.substr(0, 4096), big.substr(0, 4096));
  EXPECT_NE(excerpt.find("(10485760 bytes in all)"), std::string::npos) << excerpt.substr(4096);
  // A cut never splits a character: "\xc3\xa9" is one, the limit falls
  // inside it.
  std::string accents = "x" + std::string("\xc3\xa9\xc3\xa9\xc3\xa9");
  // The accented characters take two bytes each, so a limit of 2 would keep x and half a
  // character. The cut steps back to 1 byte and the dot already belongs to the note. A limit of 3
  // ends on a boundary and keeps the character whole.
  EXPECT_EQ(platform::LogExcerpt(accents, 2).substr(0, 2), "x.");
  EXPECT_EQ(platform::LogExcerpt(accents, 3).substr(0, 3), "x\xc3\xa9");
}

}  // namespace
