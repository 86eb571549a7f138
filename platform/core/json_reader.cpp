#include "platform/core/json_reader.h"

#include <nlohmann/json.hpp>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

const Json& Node(const void* node) { return *static_cast<const Json*>(node); }

}  // namespace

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
  return Node(node_).dump(-1, ' ', false, Json::error_handler_t::replace);
}

size_t JsonValue::size() const {
  const Json& j = Node(node_);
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

std::optional<JsonDocument> JsonDocument::Parse(std::string_view text, std::string* error) {
  auto tree = std::make_unique<Tree>();
  try {
    tree->json = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    if (error) *error = "not JSON (at byte " + std::to_string(e.byte) + ")";
    return std::nullopt;
  } catch (const Json::exception&) {
    if (error) *error = "not JSON";
    return std::nullopt;
  }
  return JsonDocument(std::move(tree));
}

JsonDocument::JsonDocument(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

JsonValue JsonDocument::root() const { return JsonValue(&tree_->json); }

}  // namespace platform
