// The OBJ reader against the tinyobjloader reference, the very same meshes
// on any number of workers, and files read in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "obj_fixtures.h"
#include "platform/core/files.h"
#include "platform/core/mapped_file.h"
#include "platform/formats/obj_reader.h"
#include "test_support.h"

using obj_fixtures::Corners;
using obj_fixtures::ScanOptions;
using platform::ObjModel;
using platform::ReadObj;

namespace {

const char* Name(Corners c) {
  switch (c) {
    case Corners::kSame: return "7/7/7";
    case Corners::kUvShift: return "7/8/7";
    case Corners::kAllDiffer: return "7/8/93";
  }
  return "?";
}

std::string Describe(const ScanOptions& o) {
  return std::string(Name(o.corners)) + (o.quads ? " quads" : " triangles") + (o.negative ? " negative" : "");
}

size_t DifferingValues(const std::vector<obj_fixtures::Triangle>& a, const std::vector<obj_fixtures::Triangle>& b) {
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t k = 0; k < 24; ++k)
      differing += std::abs(a[i][k] - b[i][k]) > 1e-6f * std::max(1.0f, std::abs(b[i][k]));
  return differing;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(ObjReader, LargeScansAgreeWithTheReferenceOnOneAndOnManyThreads) {
  std::vector<ScanOptions> scans;
  for (Corners corners : {Corners::kSame, Corners::kUvShift}) {
    ScanOptions o;  // about 7 MB each
    o.rows = 300, o.cols = 200, o.corners = corners;
    scans.push_back(o);
  }
  for (Corners corners : {Corners::kSame, Corners::kUvShift, Corners::kAllDiffer})
    for (bool quads : {false, true})
      for (bool negative : {false, true}) {
        ScanOptions o;
        o.rows = 60, o.cols = 50, o.corners = corners, o.quads = quads, o.negative = negative;
        scans.push_back(o);
      }
  for (const ScanOptions& o : scans) {
    const std::string text = obj_fixtures::MakeScan(o);
    const auto reference = obj_fixtures::ReferenceSoup(text);
    for (int threads : {1, 2, 5}) {
      ObjModel m = ReadObj(text.data(), text.size(), {threads});
      ASSERT_TRUE(m.ok()) << Describe(o) << ": " << m.error;
      EXPECT_TRUE(m.warnings.empty()) << Describe(o);
      const auto soup = obj_fixtures::Soup(m);
      ASSERT_EQ(soup.size(), reference.size()) << Describe(o) << ", threads " << threads;
      EXPECT_EQ(DifferingValues(soup, reference), 0u) << Describe(o) << ", threads " << threads;
      EXPECT_EQ(m.groups[0].material_names, (std::vector<std::string>{"skin", "cloth"})) << Describe(o);
    }
  }
}

// Workers each read a part of the text; joined, their parts give exactly
// what one worker reading all of it gives: the same vertex order and the
// same indices, also where corners repeat across the parts.
TEST(ObjReader, AnyNumberOfWorkersGivesTheSameMeshes) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (Corners corners : {Corners::kSame, Corners::kUvShift, Corners::kAllDiffer})
    for (bool quads : {false, true})
      for (bool negative : {false, true}) {
        ScanOptions o;
        o.rows = 40, o.cols = 30, o.corners = corners, o.quads = quads, o.negative = negative;
        texts.emplace_back(Describe(o), obj_fixtures::MakeScan(o));
      }
  // Groups, materials, faces that use vertices of far-away parts, mixed
  // normals and a dropped texture index, and a last line without its '\n'.
  std::string mixed = "mtllib m.mtl\n";
  for (int i = 0; i < 400; ++i)
    mixed += "v " + std::to_string(i % 17) + " " + std::to_string(i / 17) + " " + std::to_string(i % 5) + "\n";
  for (int i = 0; i < 50; ++i) mixed += "vt 0." + std::to_string(i) + " 0.5\nvn 0 0 1\n";
  for (int i = 0; i < 1200; ++i) {
    if (i % 97 == 0) mixed += "g part" + std::to_string(i % 3) + "\n";
    if (i % 41 == 0) mixed += "usemtl m" + std::to_string(i % 4) + "\n";
    const int a = (i * 7) % 398 + 1, b = (i * 13) % 399 + 1, c = (i * 3) % 400 + 1;
    const std::string t = std::to_string(i % 50 + 1), n = std::to_string(i % 7 + 1);
    if (i % 5 == 0) mixed += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "\n";
    else if (i % 11 == 0) mixed += "f " + std::to_string(a) + "/60 " + std::to_string(b) + "/" + t + " -1/" + t + "\n";
    else mixed += "f " + std::to_string(a) + "/" + t + "/" + n + " " + std::to_string(b) + "/" + t + "/" + n + " " +
                  std::to_string(c) + "//" + n + "\n";
  }
  mixed += "f 1 2 3";
  texts.emplace_back("mixed", mixed);
  for (const auto& [name, text] : texts) {
    const ObjModel one = ReadObj(text.data(), text.size(), {1});
    ASSERT_TRUE(one.ok()) << name << ": " << one.error;
    for (int threads : {2, 3, 7, 16}) {
      const ObjModel many = ReadObj(text.data(), text.size(), {threads});
      std::string why;
      EXPECT_TRUE(obj_fixtures::SameMeshes(many, one, why)) << name << ", threads " << threads << ": " << why;
    }
  }
}

TEST(ObjReader, AFileReadInPlaceGivesWhatItsBytesGive) {
  testing_support::TempDir dir;
  ScanOptions o;
  o.corners = Corners::kAllDiffer;
  const std::string text = obj_fixtures::MakeScan(o);
  WriteFile(dir.path() / "scan.obj", text);
  for (int threads : {1, 4}) {
    std::string why;
    EXPECT_TRUE(obj_fixtures::SameMeshes(platform::ReadObjFile(dir.path() / "scan.obj", {threads}),
                                         ReadObj(text.data(), text.size(), {threads}), why))
        << why;
  }
  EXPECT_EQ(platform::ReadObjFile(dir.path() / "missing.obj").error.rfind("cannot open ", 0), 0u);
  EXPECT_EQ(platform::ReadObjFile(dir.path()).error, dir.path().string() + " is not a regular file");
}

// A mapped file that another program cuts short while it is read would
// raise SIGBUS at the first page past its new end: the read fails instead.
TEST(ObjReader, AFileCutShortWhileItIsReadFailsCleanly) {
  testing_support::TempDir dir;
  ScanOptions o;
  o.rows = 120, o.cols = 100;
  const std::string text = obj_fixtures::MakeScan(o);
  const auto path = dir.path() / "scan.obj";
  for (int threads : {1, 4}) {
    WriteFile(path, text);
    std::string error;
    auto file = platform::MappedFile::Open(path, error);
    ASSERT_TRUE(file) << error;
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    ObjModel m = ReadObj(*file, {threads});
    EXPECT_EQ(m.error, "the file became shorter while it was read") << "threads " << threads;
    EXPECT_TRUE(m.groups.empty());
  }
  // A file deleted while mapped stays readable to its end.
  WriteFile(path, text);
  std::string error;
  auto file = platform::MappedFile::Open(path, error);
  ASSERT_TRUE(file) << error;
  std::filesystem::remove(path);
  ObjModel m = ReadObj(*file, {2});
  ASSERT_TRUE(m.ok()) << m.error;
  EXPECT_EQ(m.groups[0].mesh->triangleCount(), 2u * 120 * 100);
}
