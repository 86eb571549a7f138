// Small binary glTF files the way outside tools write them (for tests and
// fuzz seeds): the caller fills the JSON, the builder keeps the binary
// chunk and packs both.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/files.h"

namespace content {

class GlbBuilder {
 public:
  // A glTF 2.0 document by an outside tool, with one empty buffer.
  GlbBuilder();

  nlohmann::json json;

  // Each appends its values to the buffer as an accessor and returns its
  // index; `type` is "SCALAR", "VEC2", "VEC3", "VEC4" or "MAT4".
  int AddFloats(const std::vector<float>& values, const std::string& type);
  int AddUnsignedShorts(const std::vector<uint16_t>& values, const std::string& type, bool normalized = false);
  int AddUnsignedBytes(const std::vector<uint8_t>& values, const std::string& type, bool normalized = false);
  int AddIndices(const std::vector<uint32_t>& indices);
  // An embedded picture; returns the image's index.
  int AddImage(const platform::Bytes& encoded, const std::string& mime_type);
  // Appends a node (its JSON as given) and returns its index.
  int AddNode(nlohmann::json node);

  platform::Bytes Build() const;

 private:
  int AddView(const void* data, size_t size);
  int AddAccessor(const void* data, size_t count, size_t element_size, int component_type, const std::string& type,
                  bool normalized);
  std::vector<uint8_t> buffer_;
};

}  // namespace content
