// The OBJ reader: what it reads, what it refuses, and agreement with the
// tinyobjloader reference.
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <random>
#include <sstream>

#include "platform/formats/obj_reader.h"
#include "test_support.h"

using platform::ObjModel;
using platform::ReadObj;
using platform::Vec2;
using platform::Vec3;

namespace obj_testing {

// A triangle as its corners' (position, uv, normal), for comparisons that do
// not depend on how vertices are shared.
using Triangle = std::array<float, 24>;

std::vector<Triangle> Soup(const ObjModel& m, bool with_normals = true) {
  std::vector<Triangle> out;
  for (const auto& g : m.groups)
    for (const auto& indices : g.mesh->submeshes)
      for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        Triangle t{};
        for (int k = 0; k < 3; ++k) {
          uint32_t v = indices[i + static_cast<size_t>(k)];
          const Vec3 p = g.mesh->positions[v], n = with_normals ? g.mesh->normals[v] : Vec3(0, 0, 0);
          const Vec2 uv = g.mesh->uvs[v];
          float* o = t.data() + k * 8;
          o[0] = p.x, o[1] = p.y, o[2] = p.z, o[3] = uv.x, o[4] = uv.y, o[5] = n.x, o[6] = n.y, o[7] = n.z;
        }
        out.push_back(t);
      }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Triangle> ReferenceSoup(const std::string& text) {
  tinyobj::ObjReader reader;
  tinyobj::ObjReaderConfig config;
  config.triangulate = true;
  EXPECT_TRUE(reader.ParseFromString(text, "", config)) << reader.Error();
  const auto& a = reader.GetAttrib();
  std::vector<Triangle> out;
  for (const auto& shape : reader.GetShapes()) {
    const auto& idx = shape.mesh.indices;
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
      Triangle t{};
      for (int k = 0; k < 3; ++k) {
        const auto& c = idx[i + static_cast<size_t>(k)];
        float* o = t.data() + k * 8;
        for (int d = 0; d < 3; ++d) o[d] = a.vertices[3 * static_cast<size_t>(c.vertex_index) + d];
        for (int d = 0; d < 2; ++d)
          o[3 + d] = c.texcoord_index >= 0 ? a.texcoords[2 * static_cast<size_t>(c.texcoord_index) + d] : 0;
        for (int d = 0; d < 3; ++d)
          o[5 + d] = c.normal_index >= 0 ? a.normals[3 * static_cast<size_t>(c.normal_index) + d] : 0;
      }
      out.push_back(t);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A closed, textured, normal-carrying grid surface like a scanner writes.
std::string MakeScan(int rows, int cols, bool shared_indices, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
  std::ostringstream o;
  o.precision(6);
  o << std::fixed << "# scan\nmtllib scan.mtl\no figure\nusemtl skin\n";
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c)
      o << "v " << std::cos(c * 0.1f) + jitter(rng) << ' ' << r * 0.05f << ' ' << std::sin(c * 0.1f) << '\n';
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) o << "vt " << c / float(cols) << ' ' << r / float(rows) << '\n';
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) o << "vn " << std::cos(c * 0.1f) << " 0 " << std::sin(c * 0.1f) << '\n';
  auto id = [&](int r, int c) { return r * (cols + 1) + c + 1; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      int a = id(r, c), b = id(r, c + 1), d = id(r + 1, c);
      int uv_shift = shared_indices ? 0 : 1;  // a different uv index than the position
      auto corner = [&](int v) {
        int t = shared_indices ? v : ((v - 1 + uv_shift) % ((rows + 1) * (cols + 1))) + 1;
        return std::to_string(v) + "/" + std::to_string(t) + "/" + std::to_string(v);
      };
      o << "f " << corner(a) << ' ' << corner(b) << ' ' << corner(d) << '\n';
      if (r % 7 == 3 && c == 0) o << "usemtl cloth\n";
    }
  return o.str();
}

}  // namespace obj_testing

using namespace obj_testing;

TEST(ObjReader, ReadsPositionsUvsNormalsAndQuadsAsTriangleFans) {
  const std::string text =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
      "vn 0 0 1\n"
      "f 1/1/1 2/2/1 3/3/1 4/4/1\n";
  ObjModel m = ReadObj(text.data(), text.size());
  ASSERT_TRUE(m.ok()) << m.error;
  ASSERT_EQ(m.groups.size(), 1u);
  EXPECT_EQ(m.groups[0].name, "default");
  EXPECT_EQ(m.groups[0].mesh->triangleCount(), 2u);
  EXPECT_EQ(m.groups[0].mesh->positions.size(), 4u);
  // A fan from the first corner: (1, 2, 3) and (1, 3, 4).
  EXPECT_EQ(m.groups[0].mesh->submeshes[0], (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(ObjReader, NegativeIndicesCountBackFromTheVerticesReadSoFar) {
  const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nv 5 5 5\nf 1 2 -1\n";
  ObjModel m = ReadObj(text.data(), text.size());
  ASSERT_TRUE(m.ok()) << m.error;
  EXPECT_EQ(m.groups[0].mesh->triangleCount(), 2u);
  EXPECT_EQ(Soup(m, /*with_normals=*/false), ReferenceSoup(text));
}

TEST(ObjReader, GroupsBecomeMeshesAndMaterialsBecomeSubmeshes) {
  const std::string text =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
      "g head\nusemtl skin\nf 1 2 3\nusemtl hair\nf 1 3 4\n"
      "g body\nusemtl cloth\nf 2 3 4\nusemtl skin\nf 1 2 4\n";
  ObjModel m = ReadObj(text.data(), text.size());
  ASSERT_TRUE(m.ok()) << m.error;
  ASSERT_EQ(m.groups.size(), 2u);
  EXPECT_EQ(m.groups[0].name, "head");
  EXPECT_EQ(m.groups[0].material_names, (std::vector<std::string>{"skin", "hair"}));
  EXPECT_EQ(m.groups[1].material_names, (std::vector<std::string>{"cloth", "skin"}));
  EXPECT_EQ(m.groups[1].mesh->positions.size(), 4u);  // its own vertices only
  EXPECT_EQ(Soup(m).size(), 4u);
}

TEST(ObjReader, AMeshWithoutNormalsGetsComputedOnesAndWithoutUvsZeros) {
  const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  ObjModel m = ReadObj(text.data(), text.size());
  ASSERT_TRUE(m.ok());
  EXPECT_NEAR(m.groups[0].mesh->normals[0].z, 1, 1e-6);
  EXPECT_EQ(m.groups[0].mesh->uvs[1], Vec2(0, 0));
}

TEST(ObjReader, TextThatIsNotAnObjMeshIsRefusedWithAReason) {
  const std::pair<std::string, std::string> cases[] = {
      {"<html><body>502 Bad Gateway</body></html>", "no vertices or no faces"},
      {"", "no vertices or no faces"},
      {"v 0 0 0\nv 1 0 0\n", "no vertices or no faces"},
      {"v 0 0\nf 1 1 1\n", "malformed \"v \" line at line 1"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "refers to a vertex"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\n", "malformed"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "malformed"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -7\n", "refers to a vertex"},
      {std::string("v 1 2 3\n\x00\xff\xfe garbage\n", 22), "no vertices or no faces"},
  };
  for (const auto& [text, reason] : cases) {
    ObjModel m = ReadObj(text.data(), text.size());
    EXPECT_FALSE(m.ok()) << text;
    EXPECT_NE(m.error.find(reason), std::string::npos) << text << " -> " << m.error;
  }
}

TEST(ObjReader, LargeScansAgreeWithTheReferenceOnOneAndOnManyThreads) {
  for (bool shared : {true, false}) {
    std::string text = MakeScan(300, 200, shared, 7);  // about 7 MB
    auto reference = ReferenceSoup(text);
    for (int threads : {1, 2, 5}) {
      ObjModel m = ReadObj(text.data(), text.size(), {threads});
      ASSERT_TRUE(m.ok()) << m.error;
      auto soup = Soup(m);
      ASSERT_EQ(soup.size(), reference.size()) << threads;
      size_t differing = 0;
      for (size_t i = 0; i < soup.size(); ++i)
        for (size_t k = 0; k < 24; ++k)
          differing += std::abs(soup[i][k] - reference[i][k]) > 1e-6f * std::max(1.0f, std::abs(reference[i][k]));
      EXPECT_EQ(differing, 0u) << "shared=" << shared << " threads=" << threads;
      EXPECT_EQ(m.groups[0].material_names, (std::vector<std::string>{"skin", "cloth"}));
    }
  }
}

TEST(ObjReader, TheLoadedObjectHasAChildWithAMeshRendererPerGroup) {
  testing_support::TestEngine engine;
  testing_support::LoadEmptyScene(*engine);
  const std::string text = "o figure\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl skin\nf 1 2 3\n";
  platform::GameObject* o = platform::LoadObjObject(*engine, text.data(), text.size(), "Scan");
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->childCount(), 1u);
  auto* renderer = o->child(0)->GetComponent<platform::MeshRenderer>();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->materials.size(), 1u);
  EXPECT_EQ(renderer->material()->name, "skin");
  EXPECT_EQ(platform::LoadObjObject(*engine, "garbage", 7, "Bad"), nullptr);
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "OBJ reader: Bad is not an OBJ mesh"));
}
