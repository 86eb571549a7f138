/*
 * Builds small sample files in memory and writes them out as starting inputs: one binary glTF
 * package and three CMYK-type JPEGs. The package is put together as JSON whose parts refer to each
 * other by number, while GlbBuilder takes the binary arrays and returns the accessor numbers.
 * Meshes, nodes and joints are numbered by hand, so the order in which they are added matters.
 */
#include "fuzz_seeds.h"

#include <cmath>
#include <fstream>

#include <glm/gtc/matrix_transform.hpp>

#include "glb_builder.h"
#include "platform/formats/image_codec.h"
#include "print_jpeg.h"

namespace content {

namespace {

using nlohmann::json;

// glm's first index is the column, so this gives the column-by-column order glTF expects, with a
// translation in elements 12 to 14.
json Floats(const glm::mat4& m) {
  json out = json::array();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out.push_back(m[c][r]);
  return out;
}

platform::Bytes Checker() {
  std::vector<uint8_t> rgba(8 * 8 * 4);
  for (int i = 0; i < 64; ++i) {
    // Squares are one pixel wide. Pixel 0 gets 40, 40, 215 and pixel 1 gets 230, 230, 25, so
    // swapped channels would show.
    const uint8_t v = ((i % 8) + (i / 8)) % 2 ? 230 : 40;
    rgba[i * 4] = v, rgba[i * 4 + 1] = v, rgba[i * 4 + 2] = 255 - v, rgba[i * 4 + 3] = 255;
  }
  return platform::EncodePng(rgba.data(), 8, 8);
}

bool WriteFile(const std::filesystem::path& path, const platform::Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

platform::Bytes OutsideToolPackage() {
  GlbBuilder b;
  const int image = b.AddImage(Checker(), "image/png");
  // Two textures name the same image, so the picture is stored once but reached by two routes.
  b.json["textures"] = json::array({{{"source", image}}, {{"source", image}}});
  // The second material sets no alpha cutoff, so glTF's default of 0.5 applies and its alpha of
  // 0.9 passes.
  b.json["materials"] = json::array(
      {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}},
       {{"alphaMode", "MASK"},
        {"pbrMetallicRoughness",
         {{"baseColorFactor", {1, 1, 1, 0.9}},
          {"baseColorTexture",
           {{"index", 1},
            {"extensions", {{"KHR_texture_transform", {{"offset", {0.5, 0}}, {"rotation", 0.3}, {"scale", {2, 2}}}}}}}}}}}});
  b.json["extensionsUsed"] = {"KHR_texture_transform"};
  b.json["extensionsRequired"] = {"KHR_texture_transform"};
  // A strip of three rows, skinned to a hip and a knee.
  std::vector<float> positions, uvs;
  std::vector<uint16_t> joints;
  std::vector<uint8_t> weights;
  for (int row = 0; row < 3; ++row)
    for (float x : {-10.0f, 10.0f}) {
      positions.insert(positions.end(), {x, 0, 50.0f * row});
      uvs.insert(uvs.end(), {x < 0 ? 0.0f : 1.0f, row / 2.0f});
      // These are positions in the skin's joint list, not node numbers: 0 means node 3 and 1 means
      // node 4.
      joints.insert(joints.end(), {0, 1, 0, 0});
      // The weight moves from the first joint to the second along the strip: 0, 127, 255. The
      // other weight is the remainder, so the sum is exactly 255 on each row.
      const uint8_t upper = static_cast<uint8_t>(row * 255 / 2);
      weights.insert(weights.end(), {static_cast<uint8_t>(255 - upper), upper, 0, 0});
    }
  const json strip = {{"attributes",
                       {{"POSITION", b.AddFloats(positions, "VEC3")},
                        {"TEXCOORD_0", b.AddFloats(uvs, "VEC2")},
                        {"JOINTS_0", b.AddUnsignedShorts(joints, "VEC4")},
                        {"WEIGHTS_0", b.AddUnsignedBytes(weights, "VEC4", true)}}},
                      {"indices", b.AddIndices({0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4})},
                      {"material", 1}};
  const json body = {{"attributes",
                      {{"POSITION", b.AddFloats({-100, -50, 0, 100, -50, 0, 100, 50, 0, -100, 50, 120}, "VEC3")},
                       {"TEXCOORD_0", b.AddFloats({0, 0, 1, 0, 1, 1, 0, 1}, "VEC2")}}},
                     {"indices", b.AddIndices({0, 1, 2, 0, 2, 3})},
                     {"material", 0}};
  // Nodes 1 and 2 refer to these by position: body is mesh 0, strip is mesh 1.
  b.json["meshes"] = json::array({{{"primitives", json::array({body})}}, {{"primitives", json::array({strip})}}});
  // The inverse of the second joint's rest position at z = 50. The matrices must follow the order
  // of `joints`.
  const glm::mat4 bind_knee = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -50));
  std::vector<float> bind;
  for (const glm::mat4& m : {glm::mat4(1.0f), bind_knee})
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) bind.push_back(m[c][r]);
  b.json["skins"] = json::array({{{"joints", {3, 4}}, {"inverseBindMatrices", b.AddFloats(bind, "MAT4")}}});
  // Turning by -90° about x takes +z to +y, and the scale turns centimetres into metres: (0, 0,
  // 100) becomes (0, 1, 0).
  const glm::mat4 z_up_in_cm =
      glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1, 0, 0)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.01f));
  // The calls below must keep this order, since children, joints and animation targets use the
  // numbers 0 to 4.
  b.AddNode({{"name", "Model"}, {"matrix", Floats(z_up_in_cm)}, {"children", {1, 2, 3}}});
  b.AddNode({{"mesh", 0}});
  b.AddNode({{"mesh", 1}, {"skin", 0}});
  b.AddNode({{"children", {4}}});
  b.AddNode({{"translation", {0, 0, 50}}});
  b.json["scenes"] = json::array({{{"nodes", {0}}}});
  const float s = std::sqrt(0.5f);
  const int times = b.AddFloats({0, 1}, "SCALAR");
  // Quaternions in x, y, z, w order: no turn at time 0, a quarter turn about x at time 1. Its
  // sampler names no interpolation and so is linear, while the rise is a step that jumps at time
  // 1.
  const int bend = b.AddFloats({0, 0, 0, 1, s, 0, 0, s}, "VEC4");
  const int rise = b.AddFloats({0, 0, 0, 0, 0, 20}, "VEC3");
  b.json["animations"] = json::array(
      {{{"samplers", json::array({{{"input", times}, {"output", bend}},
                                  {{"input", times}, {"output", rise}, {"interpolation", "STEP"}}})},
        {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 4}, {"path", "rotation"}}}},
                                  {{"sampler", 1}, {"target", {{"node", 1}, {"path", "translation"}}}}})}}});
  return b.Build();
}

bool WriteFuzzSeeds(const std::filesystem::path& dir) {
  std::vector<uint8_t> ink(16 * 16 * 4);
  // 37 is odd, so 256 bytes in a row take all 256 values; the pattern repeats after four rows of
  // 16 pixels.
  for (size_t i = 0; i < ink.size(); ++i) ink[i] = static_cast<uint8_t>((i * 37) % 256);
  // Writing stops at the first failure, and files already written stay.
  return WriteFile(dir / "package" / "outside_tool.glb", OutsideToolPackage()) &&
         WriteFile(dir / "image" / "cmyk_adobe.jpg", PrintShopJpeg(ink.data(), 16, 16, false, true, 90)) &&
         WriteFile(dir / "image" / "cmyk_plain.jpg", PrintShopJpeg(ink.data(), 16, 16, false, false, 90)) &&
         WriteFile(dir / "image" / "ycck.jpg", PrintShopJpeg(ink.data(), 16, 16, true, true, 90));
}

}  // namespace content
