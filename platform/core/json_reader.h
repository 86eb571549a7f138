// The JSON object reader, on nlohmann-json (the one place the library is
// read from, besides the UI driver's own protocol): parse a text, the keys
// of an object in document order, fields by name, string values and the
// JSON text form of any value, arrays.
//
//   auto doc = JsonDocument::Parse(text, &error);
//   if (!doc) return Fail(error);
//   for (const JsonField& f : doc->root().Fields()) ...
//   if (auto name = doc->root().Find("name")) ... name->StringValue() ...
//
// A JsonValue is a view into its document: it stays valid while the
// document lives, and copying it costs nothing.
//
// Nesting is limited (kJsonMaxDepth): the library keeps state for every
// open bracket and builds a value for each, so without a limit a few
// megabytes of "[" cost gigabytes. Every reader of outside JSON goes
// through Parse, or checks with JsonWithinDepth before another library
// reads the text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Deeper than any document the app reads or writes, far below what costs
// memory.
inline constexpr int kJsonMaxDepth = 64;

// Checks `text` without building anything: true when it is one JSON value
// nested no deeper than `max_depth`; otherwise false with `error` ("not
// JSON (at byte 17)", "nested deeper than 64 levels").
bool JsonWithinDepth(std::string_view text, int max_depth, std::string& error);

struct JsonField;

class JsonValue {
 public:
  bool isNull() const;
  bool isBoolean() const;
  bool isNumber() const;
  bool isString() const;
  bool isArray() const;
  bool isObject() const;
  // Null, a boolean, a number or a string.
  bool isPrimitive() const { return !isArray() && !isObject(); }

  // The text of a string value; nothing for any other kind.
  std::optional<std::string_view> StringValue() const;
  std::optional<bool> BooleanValue() const;
  // A number that is a whole number in range; nothing for 1.5, "1" or true.
  std::optional<int64_t> IntegerValue() const;
  std::optional<double> NumberValue() const;
  // The value written as JSON, on one line: a string with its quotes, null
  // as "null". Bytes that are not UTF-8 come out as U+FFFD.
  std::string JsonText() const;

  // Objects and arrays: their number of fields or elements (0 otherwise).
  size_t size() const;
  // An object's field by name; nothing when it has none (or is no object).
  std::optional<JsonValue> Find(std::string_view key) const;
  // An object's fields in document order (empty for anything else).
  std::vector<JsonField> Fields() const;
  // An array's element; `index` must be below size().
  JsonValue operator[](size_t index) const;

 private:
  friend class JsonDocument;
  explicit JsonValue(const void* node) : node_(node) {}
  const void* node_;  // a node of the document's tree
};

struct JsonField {
  std::string_view key;
  JsonValue value;
};

class JsonDocument {
 public:
  // The document, or nothing (with `error` set when given) when `text` is
  // not one JSON value or is nested deeper than `max_depth`; a text that is
  // too deep is refused before its depths are built.
  static std::optional<JsonDocument> Parse(std::string_view text, std::string* error = nullptr,
                                           int max_depth = kJsonMaxDepth);

  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  ~JsonDocument();

  JsonValue root() const;

 private:
  struct Tree;
  explicit JsonDocument(std::unique_ptr<Tree> tree);
  std::unique_ptr<Tree> tree_;
};

}  // namespace platform
