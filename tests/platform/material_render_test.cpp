// What the GL renderer makes of materials and skins, in pixels (EGL on
// Mesa's software driver): skinned meshes where their joints put them (the
// same place the CPU path says), alpha modes, texture transforms, and a
// package from an outside tool the way its maker saw it.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "tools/content/glb_builder.h"
#include "platform/core/template.h"
#include "platform/formats/asset_package.h"
#include "platform/formats/image_codec.h"
#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/resource/mesh.h"
#include "platform/resource/skinning.h"
#include "platform/resource/texture.h"
#include "test_support.h"

using nlohmann::json;
using platform::Color;
using platform::GameObject;
using platform::Vec3;

namespace {

// Draws small scenes with the GL renderer into square pictures of 64 pixels a side and compares
// chosen pixels. The fixture passes a headless context to the renderer and the renderer to the
// engine; a test then adds a camera and objects, calls Capture and finds pixels by viewport
// position with At. Materials are unlit, so expected colours follow from the material or picture
// alone. The skinning test takes its sample points from the CPU functions, and the last test sends
// a model through GLB building, parsing and instantiation before drawing it.
constexpr int kSize = 64;

// Each test gets its own engine with an empty scene and a working renderer. If the context or the
// renderer cannot be made, the ASSERT in SetUp fails and the test body does not run.
class MaterialRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine->scenes().Register("A", [](platform::Engine&) {});
    engine->scenes().LoadSceneNow("A");
    std::string error;
    auto context = platform::HeadlessGlContext::Create(error);
    ASSERT_TRUE(context) << error;
    // The context is moved into the renderer, so it must not be used after this call.
    auto renderer = platform::GlRenderer::Create(std::move(context), *engine, error);
    ASSERT_TRUE(renderer) << error;
    engine->SetRenderer(std::move(renderer));
    // Keeps the engine's screen the same square size as the captured pictures.
    engine->screen().SetSize(kSize, kSize);
  }

  // With yaw 0 the camera looks along +Z, so tests put it at negative z; yaw 180 turns it to look
  // along -Z. The 60 degree field of view gives a half height of distance times tan 30, from which
  // the sample positions follow.
  platform::Camera* AddCamera(Vec3 position, float yaw = 0) {
    GameObject* o = engine->CreateObject("Camera");
    o->transform().SetPosition(position);
    o->transform().SetEulerAngles({0, yaw, 0});
    auto* cam = o->AddComponent<platform::Camera>();
    cam->fieldOfView = 60;
    cam->clearFlags = platform::CameraClear::kSolidColor;
    // Black makes every pixel that nothing covers fail Lit.
    cam->backgroundColor = Color::Black();
    return cam;
  }

  // Sets no texture, so the colour passed in, alpha included, decides what is drawn.
  static std::shared_ptr<platform::Material> Unlit(Color color, platform::AlphaMode mode = platform::AlphaMode::kOpaque) {
    auto m = std::make_shared<platform::Material>();
    m->shader = "Unlit/Texture";
    m->color = color;
    m->alphaMode = mode;
    return m;
  }

  // A rectangle from `lo` to `hi` in the plane z.
  GameObject* AddQuad(const std::string& name, platform::Vec2 lo, platform::Vec2 hi, float z,
                      std::shared_ptr<platform::Material> material) {
    GameObject* o = engine->CreateObject(name);
    auto* r = o->AddComponent<platform::MeshRenderer>();
    r->mesh = std::make_shared<platform::Mesh>();
    // The corners run from bottom left to bottom right, top right and top left. The uvs and the
    // two triangles below rely on that order, and the normals point to -Z, towards a camera that
    // has yaw 0.
    r->mesh->positions = {{lo.x, lo.y, z}, {hi.x, lo.y, z}, {hi.x, hi.y, z}, {lo.x, hi.y, z}};
    r->mesh->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    r->mesh->normals.assign(4, Vec3(0, 0, -1));
    r->mesh->submeshes = {{0, 1, 2, 0, 2, 3}};
    r->materials.push_back(std::move(material));
    return o;
  }

  std::shared_ptr<platform::Texture2D> Capture() { return engine->renderer().Capture(*engine, {kSize, kSize, false}); }

  // The pixel at viewport (x, y), both 0 ... 1 from the bottom left.
  static const uint8_t* At(const platform::Texture2D& picture, float x, float y) {
    // Viewport y grows upwards but picture rows grow downwards, hence 1 - y: y = 0.8 gives 12.8,
    // so row 12 of 64. The clamp keeps x = 1, which would be column 64, at the last column, 63.
    int px = std::clamp(static_cast<int>(x * kSize), 0, kSize - 1);
    int py = std::clamp(static_cast<int>((1 - y) * kSize), 0, kSize - 1);
    // Four bytes a pixel. The pointer reaches into the picture's own storage, so the picture has
    // to outlive it.
    return &picture.pixels()[(static_cast<size_t>(py) * kSize + px) * 4];
  }

  testing_support::TestEngine engine;
};

// One bright channel is enough, so this tells a drawn white strip from the black background and
// not one colour from another.
bool Lit(const uint8_t* p) { return p[0] > 128 || p[1] > 128 || p[2] > 128; }

// ---- skinning ---------------------------------------------------------------------

TEST_F(MaterialRenderTest, ASkinnedStripIsDrawnWhereItsJointsPutIt) {
  auto* cam = AddCamera({0, 1, -4});
  GameObject* figure = engine->CreateObject("Figure");
  GameObject* hip = engine->CreateObject("Hip", figure);
  GameObject* knee = engine->CreateObject("Knee", hip);
  knee->transform().SetLocalPosition({0, 1, 0});
  GameObject* strip = engine->CreateObject("Strip", figure);
  auto* r = strip->AddComponent<platform::MeshRenderer>();
  r->mesh = std::make_shared<platform::Mesh>();
  // Two vertices a row at heights 0, 1 and 2, so vertex 2 is the middle row's left one and vertex
  // 5 the top right corner. The bottom row follows the hip fully, the top row the knee fully, and
  // the middle row half of each.
  for (int row = 0; row < 3; ++row)
    for (float x : {-0.3f, 0.3f}) {
      r->mesh->positions.push_back({x, static_cast<float>(row), 0});
      r->mesh->jointIndices.push_back({0, 1, 0, 0});
      const float upper = row / 2.0f;
      r->mesh->jointWeights.push_back({1 - upper, upper, 0, 0});
    }
  r->mesh->normals.assign(6, Vec3(0, 0, -1));
  r->mesh->uvs.assign(6, platform::Vec2(0, 0));
  r->mesh->submeshes = {{0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}};
  r->materials.push_back(Unlit(Color::White()));
  r->joints = {hip, knee};
  // Undo each joint's rest position: the hip rests at the origin, the knee at height 1. While the
  // joints are at rest the two cancel out and the vertices stay where the mesh has them.
  r->inverseBindMatrices = {platform::Mat4(1.0f), glm::translate(platform::Mat4(1.0f), Vec3(0, -1, 0))};
  // Where the CPU path puts the tip's outer corner, on the screen.
  auto tip_on_screen = [&] {
    Vec3 tip = strip->transform().TransformPoint(platform::SkinnedPositions(*r)[5]);
    return cam->WorldToViewportPoint(tip, 1);
  };
  auto tip_cell = [&] {  // a little inside the corner, towards the strip's middle
    Vec3 v = tip_on_screen();
    Vec3 inner = cam->WorldToViewportPoint(strip->transform().TransformPoint(platform::SkinnedPositions(*r)[2]), 1);
    // Four fifths of the way from vertex 2 to the tip. Standing, that is (0.18, 1.8), inside the
    // strip, where rounding to a pixel at the very corner might miss it.
    return inner + (v - inner) * 0.8f;
  };

  auto standing = Capture();
  ASSERT_TRUE(standing);
  Vec3 up_tip = tip_cell();
  EXPECT_TRUE(Lit(At(*standing, up_tip.x, up_tip.y)));
  // At height 1.7 the standing strip covers this point. Bent, the strip reaches no higher than
  // 1.3, so the same pixel must turn black.
  Vec3 above_knee = cam->WorldToViewportPoint({0, 1.7f, 0}, 1);
  EXPECT_TRUE(Lit(At(*standing, above_knee.x, above_knee.y)));

  knee->transform().SetLocalEulerAngles({0, 0, 90});  // the tip goes round to -X
  auto bent = Capture();
  Vec3 bent_tip = tip_cell();
  // Bent, the corner moves from (0.3, 2) to (-1, 1.3). Checking the side first keeps the pixel
  // test from passing on a CPU result that never moved.
  EXPECT_LT(bent_tip.x, 0.4f) << "the CPU path has the tip on the left";
  EXPECT_TRUE(Lit(At(*bent, bent_tip.x, bent_tip.y))) << "the GPU draws it where the CPU path says";
  EXPECT_FALSE(Lit(At(*bent, above_knee.x, above_knee.y))) << "nothing is left above the knee";
  Vec3 left = cam->WorldToViewportPoint({-0.8f, 1, 0}, 1);
  EXPECT_TRUE(Lit(At(*bent, left.x, left.y)));
}

// ---- alpha modes ------------------------------------------------------------------

TEST_F(MaterialRenderTest, OpaqueIgnoresAlphaMaskCutsItAndBlendMixesWithWhatIsBehind) {
  AddCamera({0, 0, -2});
  // At distance 4 the view reaches about 2.3 each way, so a wall of 3 each way fills it and no
  // background shows through.
  AddQuad("Green wall", {-3, -3}, {3, 3}, 2, Unlit(Color::Green()));
  const Color half_red{1, 0, 0, 0.5f};
  AddQuad("Opaque", {-1.2f, -1}, {-0.4f, 1}, 1, Unlit(half_red));
  auto cut_out = Unlit(half_red, platform::AlphaMode::kMask);
  // Alpha 0.5 lies below 0.6, so the whole quad is dropped; with the cut-off of 0.4 further down
  // it is kept and drawn solid.
  cut_out->alphaCutoff = 0.6f;
  AddQuad("Cut out", {-0.4f, -1}, {0.4f, 1}, 1, cut_out);
  auto cut_in = Unlit(half_red, platform::AlphaMode::kMask);
  cut_in->alphaCutoff = 0.4f;
  AddQuad("Kept", {0.4f, 0.2f}, {1.2f, 1}, 1, cut_in);
  AddQuad("Blended", {0.4f, -1}, {1.2f, 0}, 1, Unlit(half_red, platform::AlphaMode::kBlend));
  auto picture = Capture();
  ASSERT_TRUE(picture);
  // The quads are 3 away, where the view is about 3.46 high and wide. A quad centred on x = 0.8
  // therefore lies 0.8 / 3.46, or 0.23, from the middle. Half of 255 gives the 128 for blending.
  struct Case {
    const char* what;
    float x, y;
    uint8_t r, g;
  } cases[] = {
      {"opaque: red whatever its alpha", 0.5f - 0.23f, 0.5f, 255, 0},
      {"mask below the cut-off: the wall shows", 0.5f, 0.5f, 0, 255},
      {"mask above the cut-off: red", 0.5f + 0.23f, 0.5f + 0.17f, 255, 0},
      {"blend: half red over green", 0.5f + 0.23f, 0.5f - 0.17f, 128, 128},
  };
  for (const Case& c : cases) {
    const uint8_t* p = At(*picture, c.x, c.y);
    EXPECT_NEAR(p[0], c.r, 2) << c.what;
    EXPECT_NEAR(p[1], c.g, 2) << c.what;
    EXPECT_EQ(p[3], 255) << c.what << ": a photo of the scene has no holes";
  }
}

// ---- a package by an outside tool, as its maker saw it --------------------------------

// A picture of four colours: red top left, green top right, blue bottom
// left, white bottom right.
platform::Bytes FourColours() {
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * 16 + x) * 4];
      // Row 0 is the top of the picture. White, at the bottom right, is the quarter that sets all
      // three channels, which is why each line below names it.
      const bool top = y < 8, left = x < 8;
      p[0] = (top && left) || (!top && !left) ? 255 : 0;
      p[1] = (top && !left) || (!top && !left) ? 255 : 0;
      p[2] = (!top && left) || (!top && !left) ? 255 : 0;
      p[3] = 255;
    }
  return platform::EncodePng(rgba.data(), 16, 16);
}

TEST_F(MaterialRenderTest, AQuadFromAnOutsideToolShowsItsPictureAsItsMakerSawIt) {
  struct Case {
    const char* what;
    // With offset 0.5 and scale 0.5, u runs from 0.5 to 1 instead of 0 to 1. Both upper samples
    // then fall on green and the lower left one on white.
    json transform;  // KHR_texture_transform of the picture, or null
    Color top_left, top_right, bottom_left;
  } cases[] = {
      {"the whole picture", nullptr, Color::Red(), Color::Green(), Color{0, 0, 1, 1}},
      {"its right half, by a texture transform", json{{"offset", {0.5, 0}}, {"scale", {0.5, 1}}}, Color::Green(),
       Color::Green(), Color::White()},
  };
  for (const Case& c : cases) {
    // Facing +Z, the way glTF's front faces, with V counted from the top.
    content::GlbBuilder b;
    int image = b.AddImage(FourColours(), "image/png");
    json texture_info = {{"index", 0}};
    // The extension sits on the texture reference, not on the texture, and is left out altogether
    // when the case has no transform.
    if (!c.transform.is_null()) texture_info["extensions"] = {{"KHR_texture_transform", c.transform}};
    b.json["textures"] = json::array({{{"source", image}}});
    b.json["materials"] = json::array({{{"extensions", {{"KHR_materials_unlit", json::object()}}},
                                        {"pbrMetallicRoughness", {{"baseColorTexture", texture_info}}}}});
    json primitive = {{"attributes",
                       {{"POSITION", b.AddFloats({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, "VEC3")},
                        {"TEXCOORD_0", b.AddFloats({0, 1, 1, 1, 1, 0, 0, 0}, "VEC2")}}},
                      {"indices", b.AddIndices({0, 1, 2, 0, 2, 3})},
                      {"material", 0}};
    b.json["meshes"] = json::array({{{"primitives", json::array({primitive})}}});
    b.json["nodes"].push_back({{"name", "Model"}, {"mesh", 0}});
    b.json["scenes"] = json::array({{{"nodes", {0}}}});
    std::string error;
    auto package = platform::AssetPackage::Parse(b.Build(), error);
    ASSERT_TRUE(package) << error;
    auto tmpl = package->LoadObject(*engine, "Model", error);
    ASSERT_TRUE(tmpl) << error;
    GameObject* model = engine->Instantiate(*tmpl);
    // Its maker looked at it from the front (+Z), which fills the view here.
    AddCamera({0, 0, 1 / std::tan(glm::radians(30.0f))}, 180);
    auto picture = Capture();
    ASSERT_TRUE(picture);
    // Samples at 0.2 and 0.8 lie well inside a quarter of the picture, away from the edges where
    // colours mix.
    auto expect = [&](float x, float y, Color colour, const char* where) {
      const uint8_t* p = At(*picture, x, y);
      EXPECT_NEAR(p[0], colour.r * 255, 3) << c.what << ", " << where;
      EXPECT_NEAR(p[1], colour.g * 255, 3) << c.what << ", " << where;
      EXPECT_NEAR(p[2], colour.b * 255, 3) << c.what << ", " << where;
    };
    expect(0.2f, 0.8f, c.top_left, "top left");
    expect(0.8f, 0.8f, c.top_right, "top right");
    expect(0.2f, 0.2f, c.bottom_left, "bottom left");
    // The cases share one engine, so the model and its camera have to go before the next round, or
    // old and new would be in the scene together.
    engine->Destroy(model);
    for (auto* camera : engine->scenes().FindAll<platform::Camera>()) engine->Destroy(&camera->gameObject());
    engine->Step();
  }
}

}  // namespace
