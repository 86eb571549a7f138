// Packages written by outside tools: root matrices, unnamed nodes, skins,
// required extensions and versions, shared pictures and material inputs,
// each with a small file of our own made here.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "tools/content/fuzz_seeds.h"
#include "tools/content/glb_builder.h"
#include "platform/animation/animator.h"
#include "platform/core/template.h"
#include "platform/formats/asset_package.h"
#include "platform/formats/image_codec.h"
#include "platform/net/web_client.h"
#include "platform/resource/mesh.h"
#include "platform/resource/skinning.h"
#include "test_http_server.h"
#include "test_support.h"

using nlohmann::json;
using platform::AssetPackage;
using platform::Bounds;
using platform::GameObject;
using platform::Mat4;
using platform::Quat;
using platform::Vec3;
using content::GlbBuilder;
using testing_support::WorldBounds;

namespace {

// Writes small glTF files in memory, loads them and checks what the engine then holds: world
// bounds, tracks, bent vertices, materials, or the reason for a refusal. Data runs from
// GlbBuilder, whose JSON a test may edit, through Build and AssetPackage::Parse to LoadObject,
// which gives a template, and to a copy in the scene. Clips play on that copy as the engine runs.
// Expected places differ from the file's by a mirrored X axis. Accessors, meshes and nodes are
// referred to by index in the order they were added, so the order of the Add calls matters.
json Floats(const Mat4& m) {
  json out = json::array();
  // Columns outside, rows inside: glTF lists matrices by column and GLM indexes them as
  // m[column][row], so a translation lands in floats 12 to 14.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out.push_back(m[c][r]);
  return out;
}

// A box mesh from `lo` to `hi` (in the file's coordinates); returns its index.
int AddBox(GlbBuilder& b, Vec3 lo, Vec3 hi, int material = -1) {
  std::vector<float> p;
  // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is 101 in
  // binary, so it is (hi.x, lo.y, hi.z).
  for (int i = 0; i < 8; ++i) {
    p.push_back(i & 1 ? hi.x : lo.x);
    p.push_back(i & 2 ? hi.y : lo.y);
    p.push_back(i & 4 ? hi.z : lo.z);
  }
  // Twelve triangles, two for each side; 0, 1, 3 and 0, 3, 2 cover the side at lo.z, for instance.
  std::vector<uint32_t> faces = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  json primitive = {{"attributes", {{"POSITION", b.AddFloats(p, "VEC3")}}}, {"indices", b.AddIndices(faces)}};
  if (material >= 0) primitive["material"] = material;
  if (!b.json.contains("meshes")) b.json["meshes"] = json::array();
  b.json["meshes"].push_back({{"primitives", json::array({primitive})}});
  return static_cast<int>(b.json["meshes"].size() - 1);
}

// Replaces the scene list with one scene. The node indexes in roots become its top nodes, which
// are what the package offers as objects.
void SetScene(GlbBuilder& b, std::vector<int> roots) { b.json["scenes"] = json::array({{{"nodes", roots}}}); }

// Where the object's meshes are, as drawn, in the world.
void ExpectNear(Vec3 actual, Vec3 expected, float tolerance, const std::string& what) {
  // The tolerance applies to the distance between the points, not to each axis, so errors on
  // several axes add up.
  EXPECT_NEAR(glm::distance(actual, expected), 0, tolerance)
      << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of (" << expected.x << ", "
      << expected.y << ", " << expected.z << ")";
}

class GltfPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives the copies an empty scene to go into, loaded before the test body runs.
    engine->scenes().Register("A", [](platform::Engine&) {});
    engine->scenes().LoadSceneNow("A");
  }
  std::shared_ptr<AssetPackage> Parse(const GlbBuilder& b) {
    std::string error;
    auto package = AssetPackage::Parse(b.Build(), error);
    // A failed parse is recorded with its reason and returned as null, so callers have to assert
    // before they use the result.
    EXPECT_TRUE(package) << error;
    return package;
  }
  GameObject* Instantiate(const AssetPackage& package, const std::string& name) {
    std::string error;
    auto tmpl = package.LoadObject(*engine, name, error);
    EXPECT_TRUE(tmpl) << error;
    // Keeps each template alive until the test ends. The vector is declared after the engine and
    // is therefore destroyed before it.
    templates_.push_back(tmpl);
    return tmpl ? engine->Instantiate(*tmpl) : nullptr;
  }
  // Plays the package's clips on `object` as states of one controller.
  platform::Animator* Play(GameObject* object, const std::shared_ptr<platform::AnimationClip>& clip) {
    auto controller = std::make_shared<platform::AnimatorController>();
    // The clip becomes the controller's one state, under its own name. No test starts it by hand:
    // it begins to play once the engine runs.
    controller->AddState(clip->name, clip);
    auto* animator = object->AddComponent<platform::Animator>();
    animator->set_controller(controller);
    return animator;
  }

  testing_support::TestEngine engine;
  std::vector<std::shared_ptr<platform::Template>> templates_;
};

// ---- root matrices -------------------------------------------------------------

TEST_F(GltfPackageTest, RootMatricesGiveTheRightWorldBounds) {
  const Mat4 id(1.0f);
  // Turning by -90 degrees about X takes the file's (x, y, z) to (x, z, -y), so its Z becomes the
  // engine's up.
  const Mat4 turn = glm::rotate(id, glm::radians(-90.0f), Vec3(1, 0, 0));  // a Z-up export stood up
  struct Case {
    const char* what;
    Mat4 matrix;
    Vec3 lo, hi;                      // the box, in the file
    // The turned box as an example: the corner (1, 2, 3) goes to (1, 3, -2) and, with X mirrored,
    // to (-1, 3, -2). The box then spans -1 to 0, 0 to 3 and -2 to 0. Mirroring swaps the ends in
    // X, so expected_lo is not simply lo transformed.
    Vec3 expected_lo, expected_hi;  // in the world (the engine's X is the file's -X)
  } cases[] = {
      {"a duck at scale 0.01", glm::scale(id, Vec3(0.01f)), {-50, 0, -40}, {50, 150, 40}, {-0.5f, 0, -0.4f},
       {0.5f, 1.5f, 0.4f}},
      {"a box turned -90 degrees about X", turn, {0, 0, 0}, {1, 2, 3}, {-1, 0, -2}, {0, 3, 0}},
      {"a Z-up duck at scale 0.01", turn * glm::scale(id, Vec3(0.01f)), {-50, -40, 0}, {50, 40, 150},
       {-0.5f, 0, -0.4f}, {0.5f, 1.5f, 0.4f}},
      {"moved and mirrored", glm::translate(id, Vec3(2, 0, 0)) * glm::scale(id, Vec3(-1, 1, 1)), {0, 0, 0},
       {1, 1, 1}, {-2, 0, 0}, {-1, 1, 1}},
      {"moved, turned and scaled", glm::translate(id, Vec3(0, 1, 0)) * glm::rotate(id, glm::radians(90.0f), Vec3(0, 1, 0)) *
                                       glm::scale(id, Vec3(2)),
       {0, 0, 0}, {1, 1, 1}, {-2, 1, -2}, {0, 3, 0}},
  };
  for (const Case& c : cases) {
    GlbBuilder b;
    int box = AddBox(b, c.lo, c.hi);
    // The mesh hangs on a child without a transform, so the bounds come out right only if the
    // root's matrix is passed down.
    int child = b.AddNode({{"name", "Body"}, {"mesh", box}});
    int root = b.AddNode({{"name", "Model"}, {"matrix", Floats(c.matrix)}, {"children", {child}}});
    SetScene(b, {root});
    auto package = Parse(b);
    ASSERT_TRUE(package) << c.what;
    GameObject* model = Instantiate(*package, "Model");
    ASSERT_TRUE(model) << c.what;
    Bounds bounds = WorldBounds(*model);
    ExpectNear(bounds.min, c.expected_lo, 1e-4f, std::string(c.what) + ", lowest corner");
    ExpectNear(bounds.max, c.expected_hi, 1e-4f, std::string(c.what) + ", highest corner");
    // Every matrix in the table is made of moves, turns and scales, a mirror included, so none may
    // be reported as shear.
    EXPECT_FALSE(engine.Logged(platform::LogType::Warning, "shear")) << c.what;
  }
}

TEST_F(GltfPackageTest, AMatrixWithShearKeepsItsClosestRotationAndScaleWithAWarning) {
  Mat4 shear(1.0f);
  // Column 1, row 0: x becomes x + 0.5 y.
  shear[1][0] = 0.5f;  // x grows with y
  // Read from the right: shear first, then scale by 2, then turn by 30 degrees.
  shear = glm::rotate(Mat4(1.0f), glm::radians(30.0f), Vec3(0, 0, 1)) * glm::scale(Mat4(1.0f), Vec3(2)) * shear;
  GlbBuilder b;
  int root = b.AddNode({{"matrix", Floats(shear)}, {"mesh", AddBox(b, {0, 0, 0}, {1, 1, 1})}});
  SetScene(b, {root});
  auto package = Parse(b);
  ASSERT_TRUE(package);
  GameObject* model = Instantiate(*package, package->ObjectNames().at(0));
  ASSERT_TRUE(model);
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "has shear"));
  const platform::Transform& t = model->transform();
  // The polar rotation of this shear is atan(0.5 / 2) the other way, so the
  // file's 30 degree turn shows as about 16 (mirrored into the engine: -16).
  EXPECT_NEAR(t.localEulerAngles().z, 360 - 30 + glm::degrees(std::atan(0.25f)), 0.01f);
  EXPECT_NEAR(t.localEulerAngles().x, 0, 1e-3f);
  // Z takes no part in the shear and keeps its 2 closely. In the plane the polar stretch has about
  // 0.97 and 1.09 on its diagonal, which times 2 gives 1.94 and 2.18, hence the wider tolerances
  // for x and y.
  EXPECT_NEAR(t.localScale().z, 2, 1e-5f);
  EXPECT_NEAR(t.localScale().x, 2, 0.1f);
  EXPECT_NEAR(t.localScale().y, 2, 0.2f);
}

TEST(MatrixDecompose, TakesTransformsApartAndTellsShearFromThem) {
  const Mat4 id(1.0f);
  struct Case {
    const char* what;
    Mat4 m;
    bool exact;
  } cases[] = {
      {"identity", id, true},
      {"translation", glm::translate(id, Vec3(1, -2, 3)), true},
      {"turn and scale", glm::rotate(id, 1.1f, glm::normalize(Vec3(1, 2, 3))) * glm::scale(id, Vec3(0.5f, 2, 3)), true},
      {"mirror", glm::rotate(id, 0.4f, Vec3(0, 1, 0)) * glm::scale(id, Vec3(-1, 1, 1)), true},
      {"zero scale on one axis", glm::rotate(id, 0.7f, Vec3(0, 0, 1)) * glm::scale(id, Vec3(1, 0, 1)), true},
      {"every axis scaled to nothing", glm::translate(id, Vec3(1, 1, 1)) * glm::scale(id, Vec3(0)), true},
  };
  // A mirror has to end up as a negative scale, since a rotation quaternion cannot hold one, and
  // an axis scaled to zero leaves no direction to read, so the rotation must come from the other
  // axes.
  for (const Case& c : cases) {
    Vec3 p, s;
    Quat q;
    EXPECT_EQ(platform::math::Decompose(c.m, p, q, s), c.exact) << c.what;
    // The parts are put together again instead of compared one by one, because several splits can
    // give one matrix: negating two scale axes equals a half turn about the third.
    Mat4 back = glm::translate(id, p) * glm::mat4_cast(q) * glm::scale(id, s);
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row) EXPECT_NEAR(back[col][row], c.m[col][row], 1e-4f) << c.what;
  }
  Mat4 sheared(1.0f);
  sheared[1][0] = 1;
  Vec3 p, s;
  Quat q;
  EXPECT_FALSE(platform::math::Decompose(sheared, p, q, s));
  Mat4 broken(1.0f);
  // A value that is not a number must not spread into the scale: the result is false and the scale
  // falls back to 1.
  broken[0][0] = std::nanf("");
  EXPECT_FALSE(platform::math::Decompose(broken, p, q, s));
  EXPECT_EQ(s, Vec3(1, 1, 1));
}

// ---- unnamed nodes ------------------------------------------------------------

TEST_F(GltfPackageTest, UnnamedAnimatedNodesKeepOneTrackEachAndEveryRootIsReachable) {
  GlbBuilder b;
  const int wheel_mesh = AddBox(b, {-0.1f, -0.5f, -0.5f}, {0.1f, 0.5f, 0.5f});
  const int box_mesh = AddBox(b, {0, 0, 0}, {1, 1, 1});
  // A truck with two unnamed wheels and a cab that happens to be called
  // what an unnamed node would be; then an unnamed animated box.
  b.AddNode({{"children", {1, 2, 3}}});
  // Nodes are numbered from 0 as they are added, so this is node 1, already listed as a child of
  // the truck, node 0.
  b.AddNode({{"mesh", wheel_mesh}, {"translation", {1, 0, 0}}});
  b.AddNode({{"mesh", wheel_mesh}, {"translation", {-1, 0, 0}}});
  // The file gives this name to node 3, so the unnamed node 1 cannot be called node1 as well and
  // becomes node1_ below.
  b.AddNode({{"name", "node1"}, {"mesh", box_mesh}, {"translation", {0, 1, 0}}});
  b.AddNode({{"mesh", box_mesh}});
  SetScene(b, {0, 4});
  // Sine and cosine of 45 degrees, half the angle of a quarter turn. The file stores quaternions
  // as x, y, z, w.
  const float s = std::sqrt(0.5f);
  int times = b.AddFloats({0, 1}, "SCALAR");
  int spin = b.AddFloats({0, 0, 0, 1, s, 0, 0, s}, "VEC4");      // 90 degrees about X
  int back = b.AddFloats({0, 0, 0, 1, -s, 0, 0, s}, "VEC4");     // -90 degrees about X
  int slide = b.AddFloats({0, 0, 0, 0, 0, 5}, "VEC3");
  // One animation moves parts of both roots, while a clip belongs to one root, so it is split into
  // one clip for node0 and one for node4.
  b.json["animations"] = json::array({{{"name", "Drive"},
                                       {"samplers", json::array({{{"input", times}, {"output", spin}},
                                                                 {{"input", times}, {"output", back}},
                                                                 {{"input", times}, {"output", slide}}})},
                                       {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}},
                                                                 {{"sampler", 1}, {"target", {{"node", 2}, {"path", "rotation"}}}},
                                                                 {{"sampler", 2}, {"target", {{"node", 4}, {"path", "translation"}}}}})}}});
  auto package = Parse(b);
  ASSERT_TRUE(package);
  EXPECT_EQ(package->ObjectNames(), (std::vector<std::string>{"node0", "node4"}));

  std::string error;
  auto clips = package->Animations(error);
  ASSERT_EQ(clips.size(), 2u) << error;
  EXPECT_EQ(clips[0]->name, "Drive");
  EXPECT_EQ(clips[0]->root, "node0");
  ASSERT_EQ(clips[0]->tracks.size(), 2u);
  EXPECT_EQ(clips[0]->tracks[0].path, "node1_");
  EXPECT_EQ(clips[0]->tracks[1].path, "node2");
  EXPECT_EQ(clips[1]->root, "node4");
  ASSERT_EQ(clips[1]->tracks.size(), 1u);
  // Paths start below the root, so a track on the root itself has the empty path.
  EXPECT_EQ(clips[1]->tracks[0].path, "");

  GameObject* truck = Instantiate(*package, "node0");
  GameObject* box = Instantiate(*package, "node4");
  ASSERT_TRUE(truck && box);
  ASSERT_TRUE(box->GetComponent<platform::MeshRenderer>()) << "the second root is the box, not the truck again";
  ASSERT_TRUE(truck->Find("node1_") && truck->Find("node2") && truck->Find("node1"));
  Play(truck, clips[0]);
  Play(box, clips[1]);
  // The keys end at 1 second; half a second more shows that the clip holds its last pose.
  engine->RunFor(1.5);
  EXPECT_NEAR(truck->Find("node1_")->transform().localEulerAngles().x, 90, 1);
  // Angles are reported from 0 to 360, so -90 reads as 270. The mirrored X axis leaves turns about
  // X as they are.
  EXPECT_NEAR(truck->Find("node2")->transform().localEulerAngles().x, 270, 1);
  // GLM's constructor takes w first, so this is the identity: the truck has no track and must not
  // turn.
  EXPECT_NEAR(platform::math::Angle(truck->transform().localRotation(), Quat(1, 0, 0, 0)), 0, 1e-3f);
  ExpectNear(truck->Find("node1")->transform().localPosition(), {0, 1, 0}, 1e-5f, "the cab");
  ExpectNear(box->transform().localPosition(), {0, 0, 5}, 1e-4f, "the box");
}

// ---- skins ------------------------------------------------------------------------

// A strip two units long standing on Y, with a joint at its foot and one
// half-way up; the clip bends the upper joint 90 degrees about Z in a second.
GlbBuilder SkinnedStrip() {
  GlbBuilder b;
  std::vector<float> positions;
  std::vector<uint16_t> joints;
  std::vector<uint8_t> weights;  // normalized bytes, as many exporters write them
  // Each row adds two vertices, at x -0.1 and 0.1, so vertex 2 * row + side is at height row; 4
  // and 5 are the tip.
  for (int row = 0; row < 3; ++row)
    for (float x : {-0.1f, 0.1f}) {
      positions.insert(positions.end(), {x, static_cast<float>(row), 0});
      joints.insert(joints.end(), {0, 1, 0, 0});
      // The upper joint's share for the rows is 0, 127 and 255. The lower joint gets the rest, so
      // the two sum to 255, which normalized is 1.
      const uint8_t upper = static_cast<uint8_t>(row * 255 / 2);
      weights.insert(weights.end(), {static_cast<uint8_t>(255 - upper), upper, 0, 0});
    }
  json primitive = {{"attributes",
                     {{"POSITION", b.AddFloats(positions, "VEC3")},
                      {"JOINTS_0", b.AddUnsignedShorts(joints, "VEC4")},
                      {"WEIGHTS_0", b.AddUnsignedBytes(weights, "VEC4", true)}}},
                    {"indices", b.AddIndices({0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4})}};
  b.json["meshes"] = json::array({{{"primitives", json::array({primitive})}}});
  // An inverse bind matrix takes a vertex into its joint's space. The knee stands at y 1, so its
  // matrix moves down by 1; the hip is at the origin and has the identity.
  Mat4 knee_bind = glm::translate(Mat4(1.0f), Vec3(0, -1, 0));
  std::vector<float> bind;
  for (const Mat4& m : {Mat4(1.0f), knee_bind})
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) bind.push_back(m[c][r]);
  // The 0 and 1 in JOINTS_0 are positions in this joints list, not node indexes: 0 is node 2, Hip,
  // and 1 is node 3, Knee. The bind matrices follow the same order.
  b.json["skins"] = json::array({{{"joints", {2, 3}}, {"inverseBindMatrices", b.AddFloats(bind, "MAT4")}}});
  b.AddNode({{"name", "Figure"}, {"children", {1, 2}}});
  b.AddNode({{"name", "Strip"}, {"mesh", 0}, {"skin", 0}});
  b.AddNode({{"name", "Hip"}, {"children", {3}}});
  b.AddNode({{"name", "Knee"}, {"translation", {0, 1, 0}}});
  SetScene(b, {0});
  const float s = std::sqrt(0.5f);
  int times = b.AddFloats({0, 1}, "SCALAR");
  // The last two numbers are z and w, so the second key is a quarter turn about Z.
  int bend = b.AddFloats({0, 0, 0, 1, 0, 0, s, s}, "VEC4");
  b.json["animations"] = json::array(
      {{{"name", "Bend"},
        {"samplers", json::array({{{"input", times}, {"output", bend}}})},
        {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 3}, {"path", "rotation"}}}}})}}});
  return b;
}

TEST_F(GltfPackageTest, ASkinnedTwoJointStripBendsWhenItsClipPlays) {
  auto package = Parse(SkinnedStrip());
  ASSERT_TRUE(package);
  std::string error;
  auto clips = package->Animations(error);
  ASSERT_EQ(clips.size(), 1u) << error;
  GameObject* figure = Instantiate(*package, "Figure");
  ASSERT_TRUE(figure);
  auto* strip = figure->Find("Strip")->GetComponent<platform::MeshRenderer>();
  ASSERT_TRUE(strip && strip->skinned());
  ASSERT_EQ(strip->joints.size(), 2u);
  EXPECT_EQ(strip->joints[1].get(), figure->Find("Hip/Knee")) << "the joints are the copy's own objects";

  // Standing: the mesh as the file gives it (X mirrored into the engine's axes).
  std::vector<Vec3> standing = platform::SkinnedPositions(*strip);
  ASSERT_EQ(standing.size(), 6u);
  ExpectNear(standing[4], {0.1f, 2, 0}, 1e-5f, "the tip, standing");
  ExpectNear(standing[2], {0.1f, 1, 0}, 1e-5f, "the middle, standing");

  Play(figure, clips[0]);
  engine->RunFor(1.5);
  std::vector<Vec3> bent = platform::SkinnedPositions(*strip);
  // The tip went round the knee: a quarter turn about Z in the file is a
  // quarter turn the other way after the mirror, so it points along +X.
  ExpectNear(bent[4], {1, 0.9f, 0}, 1e-2f, "the tip, bent");
  // From the knee at (0, 1) the corner is at (-0.1, 1). A quarter turn clockwise makes (x, y) into
  // (y, -x), here (1, 0.1), and adding the knee gives (1, 1.1).
  ExpectNear(bent[5], {1, 1.1f, 0}, 1e-2f, "the other tip corner, bent");
  ExpectNear(bent[0], standing[0], 1e-5f, "the foot stays");
  // The middle row follows both joints by half: between its two places.
  Vec3 middle_if_upper = {0, 1 - 0.1f, 0};
  // Standing (0.1, 1) and bent (0, 0.9) average to (0.05, 0.95). The real weights are 128 and 127
  // of 255, which the tolerance covers.
  ExpectNear(bent[2], (standing[2] + middle_if_upper) * 0.5f, 1e-2f, "the middle, half bent");
  // Bounds follow the pose.
  Bounds bounds = strip->localBounds();
  EXPECT_NEAR(bounds.max.x, 1, 1e-2f);
  EXPECT_NEAR(bounds.max.y, 1.1f, 1e-2f);
}

TEST_F(GltfPackageTest, OurOwnPackagesKeepTheirSkins) {
  auto package = Parse(SkinnedStrip());
  ASSERT_TRUE(package);
  GameObject* figure = Instantiate(*package, "Figure");
  ASSERT_TRUE(figure);
  // The knee is turned on the live object before saving, so the package must carry the pose as
  // well as joints, weights and bind matrices.
  figure->Find("Hip/Knee")->transform().SetLocalRotation(platform::math::Euler({0, 0, 45}));
  const std::vector<Vec3> posed = platform::SkinnedPositions(*figure->Find("Strip")->GetComponent<platform::MeshRenderer>());

  std::string error;
  platform::Bytes saved = AssetPackage::Save({figure}, error);
  ASSERT_FALSE(saved.empty()) << error;
  auto again = AssetPackage::Parse(saved, error);
  ASSERT_TRUE(again) << error;
  GameObject* copy = Instantiate(*again, "Figure");
  ASSERT_TRUE(copy);
  auto* strip = copy->Find("Strip")->GetComponent<platform::MeshRenderer>();
  ASSERT_TRUE(strip && strip->skinned());
  std::vector<Vec3> read = platform::SkinnedPositions(*strip);
  ASSERT_EQ(read.size(), posed.size());
  for (size_t i = 0; i < read.size(); ++i) ExpectNear(read[i], posed[i], 1e-5f, "vertex " + std::to_string(i));

  // A skin whose joint is left out of the package is refused by name.
  GameObject* loose = engine->CreateObject("Loose");
  auto* r = loose->AddComponent<platform::MeshRenderer>();
  r->mesh = strip->mesh;
  r->joints = {figure->Find("Hip")};
  EXPECT_TRUE(AssetPackage::Save({loose}, error).empty());
  EXPECT_NE(error.find("the skin of \"Loose\""), std::string::npos) << error;
}

TEST_F(GltfPackageTest, DamagedSkinsAreRefusedOrDrawnInTheirBindPose) {
  // Each damage edits the JSON of a whole strip before it is built. The first also drops the bind
  // matrices, or their count, two for one joint, would differ as well and could be what gets
  // reported.
  struct Case {
    const char* what;
    std::function<void(GlbBuilder&)> damage;
    const char* error;  // null: loads
  } cases[] = {
      {"a vertex names a joint the skin does not have",
       [](GlbBuilder& b) { b.json["skins"][0]["joints"] = {2}; b.json["skins"][0].erase("inverseBindMatrices"); },
       "names joint 1 but its skin has 1"},
      {"fewer bind matrices than joints",
       [](GlbBuilder& b) { b.json["skins"][0]["joints"] = {2, 3, 0}; }, "different number of joints and bind matrices"},
      {"a skin that does not exist", [](GlbBuilder& b) { b.json["nodes"][1]["skin"] = 7; }, "missing skin"},
      {"joints of another object",
       [](GlbBuilder& b) {
         // Hip leaves Figure and becomes a root of its own, so Figure loaded alone has a skin
         // whose joints are outside it.
         b.json["nodes"][0]["children"] = {1};
         b.json["scenes"][0]["nodes"] = {0, 2};
       },
       nullptr},
  };
  for (const Case& c : cases) {
    GlbBuilder b = SkinnedStrip();
    c.damage(b);
    std::string error;
    auto package = AssetPackage::Parse(b.Build(), error);
    // Parsing accepts all four files; the damage comes to light when the object is loaded.
    ASSERT_TRUE(package) << c.what << ": " << error;
    auto tmpl = package->LoadObject(*engine, "Figure", error);
    if (c.error) {
      EXPECT_FALSE(tmpl) << c.what;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
      continue;
    }
    ASSERT_TRUE(tmpl) << c.what << ": " << error;
    EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "keep their bind pose")) << c.what;
    GameObject* figure = engine->Instantiate(*tmpl);
    auto positions = platform::SkinnedPositions(*figure->Find("Strip")->GetComponent<platform::MeshRenderer>());
    // The same tip as in the standing strip: without its joints the mesh is drawn as the file
    // gives it.
    ExpectNear(positions[4], {0.1f, 2, 0}, 1e-5f, c.what);
  }
}

// ---- extensions and versions -------------------------------------------------------

TEST_F(GltfPackageTest, PackagesThisAppCannotReadAreRefusedWithTheirReason) {
  // Builds the bytes of a package with one box after change has edited it, so each case differs
  // from a loadable file by its own edit alone.
  auto with = [](std::function<void(GlbBuilder&)> change) {
    GlbBuilder b;
    SetScene(b, {b.AddNode({{"name", "Model"}, {"mesh", AddBox(b, {0, 0, 0}, {1, 1, 1})}})});
    change(b);
    return b.Build();
  };
  platform::Bytes version_one = {'g', 'l', 'T', 'F', 1, 0, 0, 0, 40, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0};
  const std::string json1 = R"({"scene":"s"}       )";
  version_one.insert(version_one.end(), json1.begin(), json1.end());
  struct Case {
    const char* what;
    platform::Bytes bytes;
    const char* says;
  } cases[] = {
      {"a Draco-compressed mesh",
       with([](GlbBuilder& b) {
         b.json["extensionsUsed"] = {"KHR_draco_mesh_compression"};
         b.json["extensionsRequired"] = {"KHR_draco_mesh_compression"};
         b.json["accessors"][0].erase("bufferView");  // its data is in the extension
       }),
       "needs KHR_draco_mesh_compression, which this app does not read"},
      {"a compressed mesh without its extension marked required",
       with([](GlbBuilder& b) {
         // Two extensions are used and one of them is read here, so the reason names the other
         // alone. It is added to the failure of loading the object, since nothing is marked as
         // required.
         b.json["extensionsUsed"] = {"KHR_draco_mesh_compression", "KHR_texture_transform"};
         b.json["accessors"][0].erase("bufferView");
       }),
       "; it uses KHR_draco_mesh_compression, which this app does not read"},
      {"two unknown extensions and a known one",
       with([](GlbBuilder& b) {
         // KHR_texture_transform is read and must not appear in the reason, which joins the other
         // two with "and".
         b.json["extensionsRequired"] = {"EXT_meshopt_compression", "KHR_texture_transform", "KHR_mesh_quantization"};
       }),
       "needs EXT_meshopt_compression and KHR_mesh_quantization, which this app does not read"},
      {"a glTF 1.0 binary", version_one, "is a glTF 1.0 binary; this app reads glTF 2.0"},
      {"glTF 1.0 text in a 2.0 container", with([](GlbBuilder& b) { b.json["asset"]["version"] = "1.0"; }),
       "is glTF 1.0; this app reads glTF 2.0"},
      {"a file for a later glTF", with([](GlbBuilder& b) { b.json["asset"]["minVersion"] = "2.1"; }),
       "needs glTF 2.1"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto package = AssetPackage::Parse(c.bytes, error);
    // A file that does not say it needs an extension is read; its object then fails.
    if (package) {
      EXPECT_FALSE(package->LoadObject(*engine, "Model", error)) << c.what;
    }
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
  // Extensions this app reads may be required.
  std::string error;
  EXPECT_TRUE(AssetPackage::Parse(with([](GlbBuilder& b) {
                                    b.json["extensionsRequired"] = {"KHR_texture_transform", "KHR_materials_unlit",
                                                                    "KHR_materials_emissive_strength"};
                                  }),
                                  error))
      << error;
}

// ---- materials and pictures -------------------------------------------------------

platform::Bytes RedPng() {
  std::vector<uint8_t> rgba(4 * 4 * 4);
  // The buffer starts as zeros; red and alpha go to 255 in each group of four, which gives opaque
  // red.
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 255, rgba[i + 3] = 255;
  return platform::EncodePng(rgba.data(), 4, 4);
}

TEST_F(GltfPackageTest, APictureUsedByThreeTexturesIsDecodedOnce) {
  GlbBuilder b;
  int image = b.AddImage(RedPng(), "image/png");
  // Begins as a PNG does and ends after two more bytes, so it is taken for a PNG and fails in
  // decoding.
  int broken = b.AddImage({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}, "image/png");
  // Textures 0 to 2 share picture 0, textures 3 and 4 share picture 1.
  b.json["textures"] = json::array({{{"source", image}}, {{"source", image}}, {{"source", image}},
                                    {{"source", broken}}, {{"source", broken}}});
  b.json["materials"] = json::array();
  json primitives = json::array();
  // One primitive and one material per texture, so material t of the renderer shows what became of
  // texture t.
  for (int t = 0; t < 5; ++t) {
    b.json["materials"].push_back({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", t}}}}}});
    primitives.push_back({{"attributes", {{"POSITION", b.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3")}}},
                          {"material", t}});
  }
  b.json["meshes"] = json::array({{{"primitives", primitives}}});
  SetScene(b, {b.AddNode({{"name", "Model"}, {"mesh", 0}})});
  auto package = Parse(b);
  ASSERT_TRUE(package);
  GameObject* model = Instantiate(*package, "Model");
  ASSERT_TRUE(model);
  auto* r = model->GetComponent<platform::MeshRenderer>();
  ASSERT_EQ(r->materials.size(), 5u);
  ASSERT_TRUE(r->materials[0]->mainTexture);
  EXPECT_EQ(r->materials[1]->mainTexture, r->materials[0]->mainTexture);
  EXPECT_EQ(r->materials[2]->mainTexture, r->materials[0]->mainTexture);
  EXPECT_NE(r->materials[0].get(), r->materials[1].get()) << "each renderer has materials of its own";
  // The broken picture is tried once and reported once, with libpng's reason.
  EXPECT_FALSE(r->materials[3]->mainTexture);
  int reports = 0;
  // The comparison counts as 0 or 1. Textures 3 and 4 both ask for the broken picture, and the sum
  // must still be 1.
  for (const auto& line : engine.log()) reports += line.text.find("picture 1 cannot be read") != std::string::npos;
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "not a readable PNG picture: "));
}

TEST_F(GltfPackageTest, MaterialsBringTheirAlphaTextureTransformAndUnlitShading) {
  GlbBuilder b;
  int image = b.AddImage(RedPng(), "image/png");
  b.json["textures"] = json::array({{{"source", image}}});
  b.json["materials"] = json::array(
      {{{"alphaMode", "MASK"},
        {"alphaCutoff", 0.3},
        {"extensions", {{"KHR_materials_unlit", json::object()}}},
        {"pbrMetallicRoughness",
         {{"baseColorFactor", {1, 0.5, 0.25, 0.8}},
          {"baseColorTexture",
           {{"index", 0},
            {"extensions", {{"KHR_texture_transform", {{"offset", {0.5, 0}}, {"scale", {0.5, 1}}}}}}}}}}},
       {{"alphaMode", "BLEND"}}});
  json primitives = json::array();
  // As normalized shorts 65535 is 1, so the corners are (0, 0), (1, 0) and (0, 1) in the file.
  for (int m = 0; m < 2; ++m)
    primitives.push_back({{"attributes",
                           {{"POSITION", b.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3")},
                            {"TEXCOORD_0", b.AddUnsignedShorts({0, 0, 65535, 0, 0, 65535}, "VEC2", true)}}},
                          {"material", m}});
  b.json["meshes"] = json::array({{{"primitives", primitives}}});
  b.json["extensionsRequired"] = {"KHR_texture_transform", "KHR_materials_unlit"};
  SetScene(b, {b.AddNode({{"name", "Model"}, {"mesh", 0}})});
  auto package = Parse(b);
  ASSERT_TRUE(package);
  GameObject* model = Instantiate(*package, "Model");
  ASSERT_TRUE(model);
  auto* r = model->GetComponent<platform::MeshRenderer>();
  const platform::Material& cut = *r->materials[0];
  EXPECT_EQ(cut.alphaMode, platform::AlphaMode::kMask);
  EXPECT_FLOAT_EQ(cut.alphaCutoff, 0.3f);
  EXPECT_EQ(cut.shader, "Unlit/Texture");
  EXPECT_FLOAT_EQ(cut.color.b, 0.25f);
  EXPECT_EQ(r->materials[1]->alphaMode, platform::AlphaMode::kBlend);
  // UVs come as normalized shorts with V counted from the top; the engine
  // counts it from the bottom. The transform still lands where the file says:
  // file UV (u, v) reads the texture at (0.5 + 0.5 u, v).
  const auto& uvs = r->mesh->uvs;
  ASSERT_EQ(uvs.size(), 3u) << "the two primitives share their vertices";
  // File (1, 0) with V turned over is (1, 1).
  EXPECT_NEAR(glm::distance(uvs[1], platform::Vec2(1, 1)), 0, 1e-4f);
  for (auto [u, v] : std::vector<std::pair<float, float>>{{0, 0}, {1, 0}, {0.5f, 0.25f}, {1, 1}}) {
    // The transform works on engine UVs, so v is turned over before it and back after. File (0.5,
    // 0.25) goes in as (0.5, 0.75), comes out as (0.75, 0.75) and reads as (0.75, 0.25), as the
    // file asks.
    glm::vec3 engine_uv = cut.mainTextureTransform * glm::vec3(u, 1 - v, 1);
    EXPECT_NEAR(engine_uv.x, 0.5f + 0.5f * u, 1e-5f);
    EXPECT_NEAR(1 - engine_uv.y, v, 1e-5f);
  }
}

TEST_F(GltfPackageTest, OurOwnPackagesKeepAlphaModesAndTextureTransforms) {
  GameObject* model = engine->CreateObject("Model");
  auto* r = model->AddComponent<platform::MeshRenderer>();
  r->mesh = std::make_shared<platform::Mesh>();
  r->mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  r->mesh->uvs = {{0, 0}, {1, 0}, {0, 1}};
  r->mesh->submeshes = {{0, 1, 2}, {0, 2, 1}};
  r->mesh->ComputeNormals();
  auto glass = std::make_shared<platform::Material>();
  glass->alphaMode = platform::AlphaMode::kBlend;
  // mat3 takes columns: scale 2 and 3 on the diagonal, and the offset (0.25, 0.5) in the third
  // column.
  glass->mainTextureTransform = glm::mat3(2, 0, 0, 0, 3, 0, 0.25f, 0.5f, 1);
  auto leaves = std::make_shared<platform::Material>();
  leaves->alphaMode = platform::AlphaMode::kMask;
  leaves->alphaCutoff = 0.7f;
  r->materials = {glass, leaves};
  std::string error;
  auto package = AssetPackage::Parse(AssetPackage::Save({model}, error), error);
  ASSERT_TRUE(package) << error;
  GameObject* copy = Instantiate(*package, "Model");
  ASSERT_TRUE(copy);
  auto* read = copy->GetComponent<platform::MeshRenderer>();
  EXPECT_EQ(read->materials[0]->alphaMode, platform::AlphaMode::kBlend);
  // Compared exactly: whatever the file's V direction does to the transform on the way out must
  // cancel on the way in.
  EXPECT_EQ(read->materials[0]->mainTextureTransform, glass->mainTextureTransform);
  EXPECT_EQ(read->materials[1]->alphaMode, platform::AlphaMode::kMask);
  EXPECT_FLOAT_EQ(read->materials[1]->alphaCutoff, 0.7f);
  EXPECT_EQ(read->materials[1]->mainTextureTransform, glm::mat3(1.0f));
  EXPECT_EQ(read->mesh->uvs, r->mesh->uvs) << "our own UVs read back as written";
  EXPECT_EQ(read->mesh->positions, r->mesh->positions) << "and our own axes";
}

TEST_F(GltfPackageTest, TheFuzzSeedOfAnOutsideToolLoadsWhole) {
  std::string error;
  // The fuzz seed has to load completely, or changes made to it would be stopped before they reach
  // skins, clips and pictures.
  auto package = AssetPackage::Parse(content::OutsideToolPackage(), error);
  ASSERT_TRUE(package) << error;
  GameObject* model = Instantiate(*package, "Model");
  ASSERT_TRUE(model);
  auto renderers = model->GetComponentsInChildren<platform::MeshRenderer>();
  ASSERT_EQ(renderers.size(), 2u);
  EXPECT_TRUE(renderers[1]->skinned());
  EXPECT_EQ(renderers[0]->materials[0]->mainTexture, renderers[1]->materials[0]->mainTexture);
  EXPECT_NEAR(WorldBounds(*model).size().y, 1.2f, 1e-3f);
  auto clips = package->Animations(error);
  ASSERT_EQ(clips.size(), 1u) << error;
  EXPECT_EQ(clips[0]->tracks.size(), 2u);
  EXPECT_FALSE(engine.Logged(platform::LogType::Warning, "Asset package"));
}

// ---- a model by link ------------------------------------------------------------------

// What a user pastes into the link viewer: a package from a public exporter,
// Z-up in centimetres under a root matrix, its parts unnamed, one of them
// turning. Fetched from a real server and loaded as the link viewer does.
TEST_F(GltfPackageTest, APublicStylePackageByLinkShowsItsRealSizeAndPlays) {
  GlbBuilder b;
  const int body = AddBox(b, {-100, -50, 0}, {100, 50, 120});
  const int wheel = AddBox(b, {-10, -30, -30}, {10, 30, 30});
  const Mat4 z_up_in_cm =
      glm::rotate(Mat4(1.0f), glm::radians(-90.0f), Vec3(1, 0, 0)) * glm::scale(Mat4(1.0f), Vec3(0.01f));
  b.AddNode({{"name", "Model"}, {"matrix", Floats(z_up_in_cm)}, {"children", {1, 2}}});
  b.AddNode({{"mesh", body}});
  b.AddNode({{"mesh", wheel}, {"translation", {110, 0, 30}}});
  SetScene(b, {0});
  const float s = std::sqrt(0.5f);
  int times = b.AddFloats({0, 1, 2}, "SCALAR");
  int turn = b.AddFloats({0, 0, 0, 1, s, 0, 0, s, 1, 0, 0, 0}, "VEC4");  // 0, 90, 180 degrees about X
  b.json["animations"] = json::array(
      {{{"samplers", json::array({{{"input", times}, {"output", turn}}})},
        {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}}})}}});
  // Built before the server starts. The handler refers to this string for each answer, so it is
  // declared before server and outlives it.
  const std::string body_bytes = [&] {
    platform::Bytes glb = b.Build();
    return std::string(glb.begin(), glb.end());
  }();

  testing_support::TestHttpServer server;
  server.server().Get("/shared/truck.glb", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body_bytes, "model/gltf-binary");
    res.set_header("Connection", "close");  // so the server stops at once
  });
  server.Start();
  auto request = engine->web().Get(server.Url("/shared/truck.glb"), platform::ResponseKind::kAssetPackage);
  engine->web().Send(request);
  // Stepping and polling in this loop carry the request on; the deadline turns a stalled transfer
  // into a failed assertion instead of a hang.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!request->isDone() && std::chrono::steady_clock::now() < end) {
    engine->Step();
    engine->web().Poll(2);
  }
  ASSERT_TRUE(request->succeeded()) << request->error();
  auto package = request->package();
  ASSERT_TRUE(package);

  GameObject* model = Instantiate(*package, "Model");
  ASSERT_TRUE(model);
  Bounds bounds = WorldBounds(*model);
  // In X the body runs from -100 to 100 and the wheel, at 110 with 10 to each side, to 120: 220
  // centimetres or 2.2 metres. The height 120 gives 1.2 and the width 100 gives 1.
  ExpectNear(bounds.size(), {2.2f, 1.2f, 1}, 1e-3f, "a truck of two metres, not two hundred");
  EXPECT_NEAR(bounds.min.y, 0, 1e-4f) << "standing on the ground, not on its side";

  std::string error;
  auto clips = package->Animations(error);
  ASSERT_EQ(clips.size(), 1u) << error;
  EXPECT_EQ(clips[0]->root, "Model");
  EXPECT_EQ(clips[0]->name, "animation0") << "an unnamed animation can be played by a name of its own";
  ASSERT_EQ(clips[0]->tracks.size(), 1u);
  // The wheel has no name in the file, so it is found by the path its track carries.
  GameObject* turning = model->Find(clips[0]->tracks[0].path);
  ASSERT_TRUE(turning);
  EXPECT_EQ(turning, model->child(1)) << "the wheel turns, not the truck";
  Play(model, clips[0]);
  // Half of the two seconds, where the key for 90 degrees lies; the tolerance of 2 degrees allows
  // for the frame steps.
  engine->RunFor(1);
  EXPECT_NEAR(turning->transform().localEulerAngles().x, 90, 2);
  EXPECT_NEAR(platform::math::Angle(model->child(0)->transform().localRotation(), Quat(1, 0, 0, 0)), 0, 1e-3f);
}

}  // namespace
