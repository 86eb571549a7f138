/*
 * Assembles a GLB file in memory from a JSON document and one growing byte buffer. Values and
 * pictures pass through AddView, which appends their raw bytes to the buffer and records their
 * place in the JSON; the index handed back is what later entries refer to. Build works on copies,
 * so more can be added after it and it can be called again.
 */
#include "glb_builder.h"

#include <cstring>

namespace content {

namespace {

size_t ComponentsOf(const std::string& type) {
  if (type == "SCALAR") return 1;
  if (type == "VEC2") return 2;
  if (type == "VEC3") return 3;
  if (type == "VEC4") return 4;
  if (type == "MAT4") return 16;
  return 0;
}

// Lowest byte first, as GLB asks whatever the host's order: 12 goes out as the bytes 12, 0, 0, 0.
void Put32(platform::Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

GlbBuilder::GlbBuilder() {
  json = {{"asset", {{"version", "2.0"}, {"generator", "an outside exporter"}}},
          {"buffers", nlohmann::json::array({{{"byteLength", 0}}})},
          {"bufferViews", nlohmann::json::array()},
          {"accessors", nlohmann::json::array()},
          {"nodes", nlohmann::json::array()}};
}

// Padding goes in before the new data, so each view starts at a multiple of 4: after a first view
// of 5 bytes the next one starts at 8, and the first keeps its byteLength of 5.
int GlbBuilder::AddView(const void* data, size_t size) {
  while (buffer_.size() % 4) buffer_.push_back(0);
  const size_t offset = buffer_.size();
  const auto* bytes = static_cast<const uint8_t*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}});
  return static_cast<int>(json["bufferViews"].size() - 1);
}

int GlbBuilder::AddAccessor(const void* data, size_t count, size_t element_size, int component_type,
                            const std::string& type, bool normalized) {
  nlohmann::json a = {{"bufferView", AddView(data, count * element_size)},
                      {"componentType", component_type},
                      {"count", count},
                      {"type", type}};
  if (normalized) a["normalized"] = true;
  json["accessors"].push_back(a);
  return static_cast<int>(json["accessors"].size() - 1);
}

int GlbBuilder::AddFloats(const std::vector<float>& values, const std::string& type) {
  const size_t n = ComponentsOf(type);
  // Six floats as VEC3 give n = 3, a count of 2 and 12 bytes per element.
  int index = AddAccessor(values.data(), values.size() / n, n * sizeof(float), 5126, type, false);
  if (type == "VEC3" && !values.empty()) {  // positions carry their bounds, as exporters write them
    std::vector<float> lo(values.begin(), values.begin() + 3), hi = lo;
    // i % 3 picks the axis: (1, 5, 2) and (3, 0, 4) leave lo at (1, 0, 2) and hi at (3, 5, 4).
    for (size_t i = 0; i < values.size(); ++i) lo[i % 3] = std::min(lo[i % 3], values[i]), hi[i % 3] = std::max(hi[i % 3], values[i]);
    json["accessors"][static_cast<size_t>(index)]["min"] = lo;
    json["accessors"][static_cast<size_t>(index)]["max"] = hi;
  }
  return index;
}

int GlbBuilder::AddUnsignedShorts(const std::vector<uint16_t>& values, const std::string& type, bool normalized) {
  const size_t n = ComponentsOf(type);
  return AddAccessor(values.data(), values.size() / n, n * 2, 5123, type, normalized);
}

int GlbBuilder::AddUnsignedBytes(const std::vector<uint8_t>& values, const std::string& type, bool normalized) {
  const size_t n = ComponentsOf(type);
  return AddAccessor(values.data(), values.size() / n, n, 5121, type, normalized);
}

int GlbBuilder::AddIndices(const std::vector<uint32_t>& indices) {
  return AddAccessor(indices.data(), indices.size(), 4, 5125, "SCALAR", false);
}

int GlbBuilder::AddImage(const platform::Bytes& encoded, const std::string& mime_type) {
  if (!json.contains("images")) json["images"] = nlohmann::json::array();
  json["images"].push_back({{"bufferView", AddView(encoded.data(), encoded.size())}, {"mimeType", mime_type}});
  return static_cast<int>(json["images"].size() - 1);
}

int GlbBuilder::AddNode(nlohmann::json node) {
  json["nodes"].push_back(std::move(node));
  return static_cast<int>(json["nodes"].size() - 1);
}

platform::Bytes GlbBuilder::Build() const {
  nlohmann::json doc = json;
  std::vector<uint8_t> bin = buffer_;
  while (bin.size() % 4) bin.push_back(0);
  // The length leaves out the padding at the end; GLB lets the chunk be up to 3 bytes longer than
  // the buffer.
  doc["buffers"][0]["byteLength"] = buffer_.size();
  // glTF does not allow these arrays to be empty, so a document without binary data drops them.
  // Accessors that the caller put into the JSON by hand stay.
  if (buffer_.empty()) {
    doc.erase("buffers");
    for (const char* key : {"bufferViews", "accessors"})
      if (doc[key].empty()) doc.erase(key);
  }
  std::string text = doc.dump();
  while (text.size() % 4) text.push_back(' ');
  platform::Bytes out = {'g', 'l', 'T', 'F'};
  Put32(out, 2);
  // The total counts the 12-byte file header and 8 bytes before each chunk: 100 bytes of JSON and
  // 24 of data give 12 + 8 + 100 + 8 + 24 = 152.
  Put32(out, static_cast<uint32_t>(12 + 8 + text.size() + (bin.empty() ? 0 : 8 + bin.size())));
  Put32(out, static_cast<uint32_t>(text.size()));
  Put32(out, 0x4E4F534Au);
  out.insert(out.end(), text.begin(), text.end());
  if (!bin.empty()) {
    Put32(out, static_cast<uint32_t>(bin.size()));
    Put32(out, 0x004E4942u);
    out.insert(out.end(), bin.begin(), bin.end());
  }
  return out;
}

}  // namespace content
