// The JSON object reader: kinds, string values and JSON text forms, fields in
// document order, arrays, and texts that are not JSON.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/json_reader.h"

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
    EXPECT_EQ(v.StringValue().has_value(), kind == "string") << c.json;
  }
  EXPECT_EQ(JsonDocument::Parse(R"("caf\u00e9")")->root().StringValue(), "café");
}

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
  EXPECT_EQ(error, "not JSON (at byte 8)");
  EXPECT_FALSE(JsonDocument::Parse("[1]x"));
}

TEST(JsonReader, AMovedDocumentKeepsItsValuesValid) {
  auto doc = JsonDocument::Parse(R"({"name": "robot"})");
  ASSERT_TRUE(doc);
  platform::JsonValue name = *doc->root().Find("name");
  JsonDocument moved = std::move(*doc);
  EXPECT_EQ(name.StringValue(), "robot");
  EXPECT_EQ(moved.root().Find("name")->StringValue(), "robot");
}

}  // namespace
