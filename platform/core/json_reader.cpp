/*
 * Parses JSON text into a tree of library nodes and hands out typed views of them. Both ways in
 * run the library's event parser through DepthLimit, which refuses a bracket past the limit before
 * passing it on: JsonDocument::Parse sends the events to a document builder, JsonWithinDepth to a
 * sink that stores nothing. A JsonValue is just a pointer to a node, and its optional-returning
 * readers answer a wrong kind with nothing.
 */
#include "platform/core/json_reader.h"

#include <nlohmann/json.hpp>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

// The pointer must lead to a live Json of exactly this type: JsonValue carries it as void*, so the
// compiler cannot check it.
const Json& Node(const void* node) { return *static_cast<const Json*>(node); }

// Counts open brackets and stops the parse past the limit; every event goes
// on to `Inner` (the library's document builder, or nothing).
template <class Inner>
class DepthLimit {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  DepthLimit(Inner& inner, int max_depth) : inner_(inner), max_depth_(max_depth) {}

  bool null() { return inner_.null(); }
  bool boolean(bool v) { return inner_.boolean(v); }
  bool number_integer(number_integer_t v) { return inner_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return inner_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return inner_.number_float(v, s); }
  bool string(string_t& v) { return inner_.string(v); }
  bool binary(binary_t& v) { return inner_.binary(v); }
  bool key(string_t& k) { return inner_.key(k); }
  // Open comes first, so a bracket past the limit never reaches the inner handler; returning false
  // makes the library stop.
  bool start_object(std::size_t n) { return Open() && inner_.start_object(n); }
  bool end_object() {
    // Only brackets still open count: "[[1],[2]]" reaches depth 2, not 3.
    --depth_;
    return inner_.end_object();
  }
  bool start_array(std::size_t n) { return Open() && inner_.start_array(n); }
  bool end_array() {
    --depth_;
    return inner_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
    error_at_ = position;
    return inner_.parse_error(position, token, e);
  }

  // Why the parse stopped, once it has.
  std::string Error() const {
    // Checked first because a refused bracket does not go through parse_error and leaves error_at_
    // at 0.
    if (too_deep_) return "nested deeper than " + std::to_string(max_depth_) + " levels";
    // The library's own message quotes the input; where it broke is enough.
    return "not JSON (at byte " + std::to_string(error_at_) + ")";
  }

 private:
  // With a limit of 2, "[[" passes and a third open bracket is refused. Plain values never come
  // here, so a limit of 0 admits just those.
  bool Open() {
    if (++depth_ <= max_depth_) return true;
    too_deep_ = true;
    return false;
  }

  Inner& inner_;
  int max_depth_;
  int depth_ = 0;
  bool too_deep_ = false;
  std::size_t error_at_ = 0;
};

// Takes every event and keeps nothing.
struct NoDocument {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool key(Json::string_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  // The library returns this as the result of the whole parse, so true here would let broken text
  // pass.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// Text after the first value is an error as well, so "1 2" fails. On success `error` is left as it
// was.
template <class Inner>
bool ParseWithLimit(std::string_view text, Inner& inner, int max_depth, std::string* error) {
  DepthLimit<Inner> limit(inner, max_depth);
  if (Json::sax_parse(text.data(), text.data() + text.size(), &limit)) return true;
  if (error) *error = limit.Error();
  return false;
}

}  // namespace

bool JsonWithinDepth(std::string_view text, int max_depth, std::string& error) {
  NoDocument nothing;
  return ParseWithLimit(text, nothing, max_depth, &error);
}

// Lives on the heap, so moving a JsonDocument does not move the root node and existing JsonValues
// stay good.
struct JsonDocument::Tree {
  Json json;
};

bool JsonValue::isNull() const { return Node(node_).is_null(); }
bool JsonValue::isBoolean() const { return Node(node_).is_boolean(); }
bool JsonValue::isNumber() const { return Node(node_).is_number(); }
bool JsonValue::isString() const { return Node(node_).is_string(); }
bool JsonValue::isArray() const { return Node(node_).is_array(); }
bool JsonValue::isObject() const { return Node(node_).is_object(); }

std::optional<std::string_view> JsonValue::StringValue() const {
  const auto* s = Node(node_).get_ptr<const Json::string_t*>();
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

std::optional<bool> JsonValue::BooleanValue() const {
  const auto* b = Node(node_).get_ptr<const Json::boolean_t*>();
  if (!b) return std::nullopt;
  return *b;
}

std::optional<int64_t> JsonValue::IntegerValue() const {
  const Json& j = Node(node_);
  // Check unsigned first: the library counts an unsigned number as an
  // integer too, and its integer pointer would read the bits as signed.
  if (j.is_number_unsigned()) {
    auto u = j.get<Json::number_unsigned_t>();
    // 9223372036854775807 still fits; one more gives nothing instead of wrapping to a negative
    // number.
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (j.is_number_integer()) return j.get<Json::number_integer_t>();
  return std::nullopt;
}

std::optional<double> JsonValue::NumberValue() const {
  const Json& j = Node(node_);
  if (!j.is_number()) return std::nullopt;
  return j.get<double>();
}

std::string JsonValue::JsonText() const {
  // The -1 keeps it on one line and false leaves non-ASCII characters unescaped. With the
  // library's default handler, bytes that are not UTF-8 would throw.
  return Node(node_).dump(-1, ' ', false, Json::error_handler_t::replace);
}

size_t JsonValue::size() const {
  const Json& j = Node(node_);
  // The library gives a string, number or boolean the size 1, so the kind is tested first.
  return j.is_array() || j.is_object() ? j.size() : 0;
}

std::optional<JsonValue> JsonValue::Find(std::string_view key) const {
  const Json& j = Node(node_);
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  return JsonValue(&*it);
}

std::vector<JsonField> JsonValue::Fields() const {
  std::vector<JsonField> fields;
  const Json& j = Node(node_);
  if (!j.is_object()) return fields;
  fields.reserve(j.size());
  for (auto it = j.begin(); it != j.end(); ++it)
    fields.push_back({std::string_view(it.key()), JsonValue(&it.value())});
  return fields;
}

JsonValue JsonValue::operator[](size_t index) const { return JsonValue(&Node(node_)[index]); }

std::optional<JsonDocument> JsonDocument::Parse(std::string_view text, std::string* error,
                                                int max_depth) {
  // If the parse fails, the half-built tree is freed with this pointer on return.
  auto tree = std::make_unique<Tree>();
  // The library's own document builder, told not to throw, behind the
  // depth limit.
  nlohmann::detail::json_sax_dom_parser<Json> builder(tree->json, false);
  if (!ParseWithLimit(text, builder, max_depth, error)) return std::nullopt;
  return JsonDocument(std::move(tree));
}

JsonDocument::JsonDocument(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
// The moves and the destructor are defaulted here because unique_ptr needs the complete Tree to
// delete it. A document that was moved from has no tree, so root must not be called on it.
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

JsonValue JsonDocument::root() const { return JsonValue(&tree_->json); }

}  // namespace platform
