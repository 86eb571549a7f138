// The OBJ reader: what it reads, in which vertex order, what it refuses and
// how it says so, and what it reads other than the file says.
#include <gtest/gtest.h>

#include <algorithm>

#include "obj_fixtures.h"
#include "platform/formats/obj_reader.h"
#include "test_support.h"

using platform::ObjModel;
using platform::ReadObj;
using platform::Vec2;
using platform::Vec3;

namespace {

// The tests feed short OBJ texts to the reader and compare the model it returns: the error, the
// warnings and the groups with their meshes. A refused text is judged by its exact message, a
// readable one by its vertices, indices, normals and bounds. This helper fixes the number of
// workers, one unless the test says otherwise, and several tests repeat a case with more workers
// because the result must not depend on how the text is split. The last test goes through the
// engine, where groups become child objects and messages go to the log.
ObjModel Read(const std::string& text, int threads = 1) { return ReadObj(text.data(), text.size(), {threads}); }

// Gives the first group's mesh. at(0) throws when there is no group, so a test fails there rather
// than reading past the end. The reference points into the model, which has to outlive it.
const platform::Mesh& OnlyMesh(const ObjModel& m) { return *m.groups.at(0).mesh; }

}  // namespace

TEST(ObjReader, ReadsPositionsUvsNormalsAndQuadsAsTriangleFans) {
  // Each corner repeats one number for position, uv and normal, so the four corners stay four
  // vertices.
  const std::string text =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
      "vn 0 0 1\n"
      "f 1/1/1 2/2/1 3/3/1 4/4/1\n";
  ObjModel m = ReadObj(text.data(), text.size());
  ASSERT_TRUE(m.ok()) << m.error;
  ASSERT_EQ(m.groups.size(), 1u);
  // A face that comes before any "g" line goes into a group of this name.
  EXPECT_EQ(m.groups[0].name, "default");
  EXPECT_EQ(m.groups[0].mesh->triangleCount(), 2u);
  // The two triangles have six corners between them, but the fan shares corners 1 and 3, so no
  // vertex is doubled.
  EXPECT_EQ(m.groups[0].mesh->positions.size(), 4u);
  // A fan from the first corner: (1, 2, 3) and (1, 3, 4).
  EXPECT_EQ(m.groups[0].mesh->submeshes[0], (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

// In the first face -3 -2 -1 means vertices 1 2 3, since three have been read. The fourth vertex
// comes before the second face, so there -1 means 4 and the face is 1 2 4, or 0, 1, 3 counted from
// zero. Resolving against the whole file's count would shift the first face by one.
TEST(ObjReader, NegativeIndicesCountBackFromTheVerticesReadSoFar) {
  const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nv 5 5 5\nf 1 2 -1\n";
  ObjModel m = ReadObj(text.data(), text.size());
  ASSERT_TRUE(m.ok()) << m.error;
  EXPECT_EQ(m.groups[0].mesh->triangleCount(), 2u);
  // The text has no normals and the mesh's are computed, so they are left out of the comparison.
  EXPECT_EQ(obj_fixtures::Soup(m, /*with_normals=*/false), obj_fixtures::ReferenceSoup(text));
  EXPECT_EQ(m.groups[0].mesh->submeshes[0], (std::vector<uint32_t>{0, 1, 2, 0, 1, 3}));
}

// Both groups draw on the same four positions and both use "skin", so the test shows that vertices
// and material lists are kept per group. Each "usemtl" here is followed by one face.
TEST(ObjReader, GroupsBecomeMeshesAndMaterialsBecomeSubmeshes) {
  const std::string text =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
      "g head\nusemtl skin\nf 1 2 3\nusemtl hair\nf 1 3 4\n"
      "g body\nusemtl cloth\nf 2 3 4\nusemtl skin\nf 1 2 4\n";
  ObjModel m = ReadObj(text.data(), text.size());
  ASSERT_TRUE(m.ok()) << m.error;
  ASSERT_EQ(m.groups.size(), 2u);
  EXPECT_EQ(m.groups[0].name, "head");
  // Names stand in the order in which the group first uses them.
  EXPECT_EQ(m.groups[0].material_names, (std::vector<std::string>{"skin", "hair"}));
  // "skin" is listed again although the group before has it, and after "cloth", because this group
  // uses it second.
  EXPECT_EQ(m.groups[1].material_names, (std::vector<std::string>{"cloth", "skin"}));
  EXPECT_EQ(m.groups[1].mesh->positions.size(), 4u);  // its own vertices only
  // One entry per triangle over all groups: two faces in "head" and two in "body".
  EXPECT_EQ(obj_fixtures::Soup(m).size(), 4u);
}

TEST(ObjReader, AMeshWithoutNormalsGetsComputedOnesAndWithoutUvsZeros) {
  const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  ObjModel m = ReadObj(text.data(), text.size());
  ASSERT_TRUE(m.ok());
  // The edges (1, 0, 0) and (0, 1, 0) run counter-clockwise seen from +z, so their cross product
  // is (0, 0, 1).
  EXPECT_NEAR(m.groups[0].mesh->normals[0].z, 1, 1e-6);
  // The uv array is filled even without "vt" lines, so it can be indexed by vertex like the
  // positions.
  EXPECT_EQ(m.groups[0].mesh->uvs[1], Vec2(0, 0));
}

// Corners that repeat their position index keep the file's positions as
// they are, used or not; any other corners make a vertex per distinct
// triple, in the order of first use.
TEST(ObjReader, VerticesFollowTheFilesOrderOrTheOrderOfFirstUse) {
  // Positions and indices are compared whole and in order, so a mesh with the right triangles but
  // another vertex numbering fails.
  struct Case {
    const char* name;
    std::string text;
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
  };
  // The x of a position is its file index less one, so an expected list shows at a glance which
  // vertex went where.
  const std::string four = "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\n";
  // In the third case 4/1, 2/2 and 1/1 become vertices 0, 1 and 2. The second face finds 4/1 again
  // as 0, makes 1/2 a new vertex 3 and finds 2/2 as 1, which gives 0, 3, 1. Position 1 is there
  // twice, once per uv, and position 3, which no corner uses, is left out. In the fourth case the
  // bare 3 is enough to put the whole mesh in order of first use, so the unused position 4 goes.
  const Case cases[] = {
      {"repeated indices keep every position", four + "f 4 2 1\n", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {3, 1, 0}},
      {"v/v/v corners likewise", four + "vt 0 0\nvt 1 0\nvt 2 0\nvt 3 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                                    "f 4/4/4 2/2/2 1/1/1\n",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {3, 1, 0}},
      {"other corners in the order first used", four + "vt 0 0\nvt 1 0\nf 4/1 2/2 1/1\nf 4/1 1/2 2/2\n",
       {{3, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 2, 0, 3, 1}},
      {"a corner without its uv is a vertex of its own", four + "vt 0 0\nvt 1 0\nf 1/1 2/2 3\nf 3 2/2 1/1\n",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2, 2, 1, 0}},
  };
  // With two or three workers the faces may be read in separate parts, yet the numbering must come
  // out as it does with one.
  for (const Case& c : cases)
    for (int threads : {1, 2, 3}) {
      ObjModel m = Read(c.text, threads);
      ASSERT_TRUE(m.ok()) << c.name << ": " << m.error;
      EXPECT_EQ(OnlyMesh(m).positions, c.positions) << c.name << ", threads " << threads;
      EXPECT_EQ(OnlyMesh(m).submeshes[0], c.indices) << c.name << ", threads " << threads;
    }
}

// Faces without normals next to faces with them: the missing ones are
// computed from the faces of their group, the given ones kept.
TEST(ObjReader, NormalsMissingFromSomeFacesAreComputedPerGroup) {
  // The square is wound counter-clockwise in the xy plane, so a face that keeps this order has the
  // normal (0, 0, 1).
  const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 1 0 0\n";
  // The given normal, (1, 0, 0), is not the faces' own, so that kept and
  // computed ones tell apart.
  struct Case {
    const char* name;
    std::string text;
    // Index of the group to inspect, as the first case has its bare face in the second group.
    size_t group;
    Vec3 computed;  // what the group's vertices without a normal get
    // Counts of vertices, not of faces, in the inspected group.
    size_t given, missing;
  };
  // In the second case 1//1 and a bare 1 are different corners, so the two faces share no vertex:
  // three keep the given normal and three get a computed one. The third case lists its bare face
  // as 4 3 1, whose edges (1, 0, 0) and (0, -1, 0) give (0, 0, -1), so the sign follows the
  // winding.
  const Case cases[] = {
      {"a group without normals after one with them",
       square + "g given\nf 1//1 2//1 3//1\ng missing\nf 1 3 4\n", 1, {0, 0, 1}, 0, 3},
      {"a last face cut off before its normals", square + "f 1//1 2//1 3//1\nf 1 3 4\n", 0, {0, 0, 1}, 3, 3},
      {"a face turned the other way", square + "f 1//1 2//1 3//1\nf 4 3 1\n", 0, {0, 0, -1}, 3, 3},
  };
  for (const Case& c : cases)
    for (int threads : {1, 2}) {
      ObjModel m = Read(c.text, threads);
      ASSERT_TRUE(m.ok()) << c.name << ": " << m.error;
      // Stops before the group is indexed below, which would read past the end if the groups had
      // been merged.
      ASSERT_GT(m.groups.size(), c.group) << c.name;
      const platform::Mesh& mesh = *m.groups[c.group].mesh;
      // Every normal has to match one of the two expected directions. One left at zero, or blended
      // from a given and a computed normal, matches neither and is reported with its value.
      size_t given = 0, computed = 0;
      for (const Vec3& n : mesh.normals) {
        if (glm::length(n - Vec3(1, 0, 0)) < 1e-6f) ++given;
        else if (glm::length(n - c.computed) < 1e-6f) ++computed;
        else ADD_FAILURE() << c.name << ": a normal of (" << n.x << ", " << n.y << ", " << n.z << ")";
      }
      EXPECT_EQ(given, c.given) << c.name << ", threads " << threads;
      EXPECT_EQ(computed, c.missing) << c.name << ", threads " << threads;
    }
}

TEST(ObjReader, TheMeshsBoundsCoverOnlyTheVerticesItsFacesUse) {
  // A stray far point, as scanners leave behind: kept, but not in the bounds.
  const std::string text = "v 0 0 0\nv 1 2 0\nv 0 1 3\nv 100 -100 100\nf 1 2 3\n";
  ObjModel m = Read(text);
  ASSERT_TRUE(m.ok()) << m.error;
  const platform::Mesh& mesh = OnlyMesh(m);
  // The face's corners are plain indices, so all positions are kept in file order and the stray
  // one still counts here.
  EXPECT_EQ(mesh.positions.size(), 4u);
  EXPECT_EQ(mesh.bounds().min, Vec3(0, 0, 0));
  EXPECT_EQ(mesh.bounds().max, Vec3(1, 2, 3));
  // These bounds take in every position. The stray point raises x and z to 100, but its y is -100,
  // so the highest y is still the 2 of the second vertex.
  EXPECT_EQ(mesh.positionBounds().max, Vec3(100, 2, 100));
}

TEST(ObjReader, TextThatIsNotAnObjMeshIsRefusedWithAReason) {
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const std::pair<std::string, std::string> cases[] = {
      {"<html><body>502 Bad Gateway</body></html>", "the file has no vertices and no faces; it is not an OBJ mesh"},
      {"", "the file has no vertices and no faces; it is not an OBJ mesh"},
      {"v 0 0 0\nv 1 0 0\n", "the file has vertices but no faces"},
      {std::string("v 1 2 3\n\x00\xff\xfe garbage\n", 22), "the file has vertices but no faces"},
      {triangle + "l 1 2 3\n", "the file has lines but no faces; only faces are shown"},
      {triangle + "p 1 2\n", "the file has points but no faces; only faces are shown"},
      {triangle + "l 1 2\np 3\n", "the file has lines and points but no faces; only faces are shown"},
      {"v 0 0\nf 1 1 1\n", "line 1: a position (\"v\") needs three numbers"},
      {"# scan\nv 0 0 0\nvt 0.5\n", "line 3: a texture coordinate (\"vt\") needs two numbers"},
      {"vn 0 x 1\n", "line 1: a normal (\"vn\") needs three numbers"},
      {triangle + "f 1 2\n", "line 4: a face (\"f\") needs three or more corners written as v, v/vt, v//vn or v/vt/vn"},
      {triangle + "f 1 2 3x\n", "line 4: a face (\"f\") needs three or more corners written as v, v/vt, v//vn or v/vt/vn"},
      {triangle + "f 0 1 2\n", "line 4: a face has the index 0; indices count from 1, or back from -1"},
      {triangle + "f 1 2 3\nf 0 1 0\n", "line 5: a face has the index 0; indices count from 1, or back from -1"},
      {triangle + "vt 0 0\nvn 0 0 1\nf 1/1/1 2/2/2 3/3/3\nf 1/1/1 0/0/0 2/2/2\n",
       "line 7: a face has the index 0; indices count from 1, or back from -1"},
      {triangle + "\n\nf 1 2 9\n", "line 6: the face's position index 9 is past the last position (the file has 3)"},
      {triangle + "f 1 2 -7\n", "line 4: the face's position index -7 counts back past the first position"},
      {"f 1 2 3\n", "line 1: the face's position index 1 is past the last position (the file has 0)"},
  };
  for (const auto& [text, reason] : cases) {
    ObjModel m = Read(text);
    EXPECT_FALSE(m.ok()) << text;
    EXPECT_EQ(m.error, reason) << text;
  }
}

// Each worker reads its own part of the text; an error deep in the file is
// reported at its line whichever part holds it.
TEST(ObjReader, ErrorsNameTheirLineOnAnyNumberOfWorkers) {
  obj_fixtures::ScanOptions options;
  // Fixes the size of the scan and with it the 861 positions the messages below name. The indices
  // 999999 and -900 must stay beyond that count, so a change here has to be carried through to
  // them.
  options.rows = 40;
  const std::string scan = obj_fixtures::MakeScan(options);
  const size_t lines = static_cast<size_t>(std::count(scan.begin(), scan.end(), '\n'));
  struct Case {
    std::string text;
    std::string error;
  };
  // The appended cases put one harmless line between the scan and the first bad face. For a scan
  // of 100 lines that line is 101 and the face is 102.
  const std::string n = std::to_string(lines + 2);
  // The two kinds of bad index come in both orders, so the earlier line has to win whatever its
  // kind. The case with a bad first line checks the other end of the file, where no line count
  // from earlier text is needed.
  const Case cases[] = {
      {scan + "v 1 2 3\nf 1 2\n", "line " + n + ": a face (\"f\") needs three or more corners written as v, v/vt, v//vn or v/vt/vn"},
      {scan + "\nf 1 2 999999\n", "line " + n + ": the face's position index 999999 is past the last position (the file has 861)"},
      {scan + "\nf -1 -2 -900\n", "line " + n + ": the face's position index -900 counts back past the first position"},
      {"v 1 2\n" + scan, "line 1: a position (\"v\") needs three numbers"},
      // Of two bad faces, the first in the file is reported.
      {scan + "\nf 1 2 999999\nf -1 -2 -900\n", "line " + n + ": the face's position index 999999 is past the last position (the file has 861)"},
      {scan + "\nf -1 -2 -900\nf 1 2 999999\n", "line " + n + ": the face's position index -900 counts back past the first position"},
  };
  // Sixteen workers cut the text finely, so the bad line falls in a late part whose line numbers
  // have to be counted on from the parts before it.
  for (const Case& c : cases)
    for (int threads : {1, 2, 5, 16}) EXPECT_EQ(Read(c.text, threads).error, c.error) << "threads " << threads;
}

// A texture or normal index that names nothing drops out of its corner, with
// one warning per kind that names the first line; a position must exist.
TEST(ObjReader, TextureAndNormalIndicesThatNameNothingReadAsAbsentWithOneWarning) {
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  // The warnings are the full expected list in order, so an extra or a repeated one fails the
  // case.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> warnings;
    size_t triangles;
    bool with_uvs;  // whether any corner kept a texture coordinate
  };
  const Case cases[] = {
      {"an exporter's v/1/n without vt lines", triangle + "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\n",
       {"line 5: the face's texture coordinate index 1 does not exist (the file has 0); 3 corners are read "
        "without a texture coordinate"},
       1, false},
      {"one bad uv among good ones", triangle + "vt 0 0\nvt 1 0\nf 1/1 2/2 3/2\nf 1/1 2/7 3/2\n",
       {"line 7: the face's texture coordinate index 7 does not exist (the file has 2); 1 corner is read "
        "without a texture coordinate"},
       2, true},
      {"a normal index past the end", triangle + "vn 0 0 1\nf 1//1 2//1 3//4\n",
       {"line 5: the face's normal index 4 does not exist (the file has 1); 1 corner is read without a normal"},
       1, false},
      {"a negative normal index counting back too far", triangle + "vn 0 0 1\nf 1//-1 2//-1 3//-3\n",
       {"line 5: the face's normal index -3 does not exist (the file has 1); 1 corner is read without a normal"},
       1, false},
      {"negative and positive ones in one face", triangle + "f 1//-1 2//1 3//-1\n",
       {"line 4: the face's normal index -1 does not exist (the file has 0); 3 corners are read without a normal"},
       1, false},
      {"both kinds", triangle + "f 1/1/1 2/1/1 3/1/1\n",
       {"line 4: the face's texture coordinate index 1 does not exist (the file has 0); 3 corners are read "
        "without a texture coordinate",
        "line 4: the face's normal index 1 does not exist (the file has 0); 3 corners are read without a normal"},
       1, false},
  };
  for (const Case& c : cases)
    for (int threads : {1, 3}) {
      ObjModel m = Read(c.text, threads);
      ASSERT_TRUE(m.ok()) << c.name << ": " << m.error;
      EXPECT_EQ(m.warnings, c.warnings) << c.name << ", threads " << threads;
      const platform::Mesh& mesh = OnlyMesh(m);
      // A dropped uv or normal must not cost the face: the triangle count is that of the file.
      EXPECT_EQ(mesh.triangleCount(), c.triangles) << c.name;
      // The arrays run parallel to the positions even when corners have dropped out, since a
      // vertex index is used for all three.
      ASSERT_EQ(mesh.uvs.size(), mesh.positions.size());
      ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
      // An absent uv reads as (0, 0), the same as a given "vt 0 0". The case that expects a kept
      // one therefore has "vt 1 0", which can be told apart.
      bool any_uv = std::any_of(mesh.uvs.begin(), mesh.uvs.end(), [](Vec2 t) { return t != Vec2(0, 0); });
      EXPECT_EQ(any_uv, c.with_uvs) << c.name;
    }
}

TEST(ObjReader, TheLoadedObjectHasAChildWithAMeshRendererPerGroup) {
  testing_support::TestEngine engine;
  // A scene is loaded first, since the objects are created in it.
  testing_support::LoadEmptyScene(*engine);
  const std::string text = "o figure\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl skin\nf 1 2 3\n";
  platform::GameObject* o = platform::LoadObjObject(*engine, text.data(), text.size(), "Scan");
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->childCount(), 1u);
  auto* renderer = o->child(0)->GetComponent<platform::MeshRenderer>();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->materials.size(), 1u);
  EXPECT_EQ(renderer->material()->name, "skin");
  // A refusal gives null instead of an empty object, and the reason goes to the log under the name
  // passed in. The length 7 leaves out the literal's closing zero.
  EXPECT_EQ(platform::LoadObjObject(*engine, "garbage", 7, "Bad"), nullptr);
  EXPECT_TRUE(engine.Logged(platform::LogType::Error,
                            "OBJ reader: cannot read Bad: the file has no vertices and no faces; it is not an OBJ mesh"));
  // There are no "vt" lines, so the 4 names nothing. That is a warning, not a refusal, and the
  // object is still made.
  const std::string odd = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/4 2 3\n";
  EXPECT_NE(platform::LoadObjObject(*engine, odd.data(), odd.size(), "Odd"), nullptr);
  // The expected text stops before the counts at the end of the reader's message, so a matching
  // part is enough.
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning,
                            "OBJ reader: Odd: line 4: the face's texture coordinate index 4 does not exist"));
}
