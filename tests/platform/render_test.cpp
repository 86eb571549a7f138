// The GL renderer, drawing headless (EGL on Mesa's software driver).
#include <gtest/gtest.h>

#include <array>

#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::Color;
using platform::GameObject;
using platform::GlRenderer;
using platform::Vec3;

namespace {

// Draws small scenes off screen with the GL renderer, then compares the captured pixels, or the
// renderer's counts of live GL objects, with what the scene should give. The fixture loads an
// empty scene, attaches the renderer and sizes the screen; the tests then add a camera and
// surfaces and call Capture, Screenshot or Step. Texture, screen and captures share this one size,
// so a quad that fills the view puts one texel on each pixel and pictures can be compared byte by
// byte. Changing it also moves the hand-picked pixel positions in the sky test.
constexpr int kSize = 64;

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    std::string error;
    gl = testing_support::DrawOffScreen(*engine, error);
    // A fatal failure in SetUp keeps the test body from running, so the tests use gl without
    // checking it for null.
    ASSERT_TRUE(gl) << error;
    engine->screen().SetSize(kSize, kSize);
  }

  // A 64 x 64 picture: four quadrants of colour with a checker in one.
  static std::shared_ptr<platform::Texture2D> Quadrants() {
    auto t = std::make_shared<platform::Texture2D>(kSize, kSize, "quadrants");
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Four bytes a pixel, rows from the top: x = 33, y = 1 starts at byte (64 + 33) * 4 = 388.
        uint8_t* p = &t->pixels()[(static_cast<size_t>(y) * kSize + x) * 4];
        bool left = x < kSize / 2, top = y < kSize / 2;
        uint8_t c[4] = {0, 0, 0, 255};
        if (top && left) c[0] = 200;                               // red
        if (top && !left) c[1] = 180;                              // green
        if (!top && left) c[2] = 160;                              // blue
        // Neighbouring pixels alternate between 240 and 20, so a shift by one pixel or any
        // filtering between texels changes the bytes. The plain quadrants alone would show that
        // only along their edges.
        if (!top && !left) c[0] = c[1] = c[2] = ((x + y) % 2) ? 240 : 20;  // checker
        std::copy(c, c + 4, p);
      }
    return t;
  }

  // A quad that fills the camera's view exactly, so texels meet pixels.
  void QuadFillingTheView(std::shared_ptr<platform::Texture2D> texture) {
    auto* cam = engine->CreateObject("Camera")->AddComponent<platform::Camera>();
    cam->fieldOfView = 60;
    cam->clearFlags = platform::CameraClear::kSolidColor;
    GameObject* quad = engine->CreateObject("Quad");
    auto* r = quad->AddComponent<platform::MeshRenderer>();
    // Half the view's height at distance 2: the field of view is 60 degrees, so h = 2 * tan(30°),
    // about 1.155. The captures are square, so the same h fits the width. The distance here must
    // match the z of the corners below.
    float h = std::tan(glm::radians(30.0f)) * 2;
    r->mesh = std::make_shared<platform::Mesh>();
    r->mesh->positions = {{-h, -h, 2}, {h, -h, 2}, {h, h, 2}, {-h, h, 2}};
    // v = 1 lies on the quad's upper edge and has to meet row 0 of the texture, the top one, for
    // the picture to come out upright.
    r->mesh->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    r->mesh->normals.assign(4, Vec3(0, 0, -1));
    r->mesh->submeshes = {{0, 1, 2, 0, 2, 3}};
    auto m = std::make_shared<platform::Material>();
    m->shader = "Unlit/Texture";
    // Only this parameter is moved from; a test that passes its own shared pointer keeps it for
    // the comparison.
    m->mainTexture = std::move(texture);
    r->materials.push_back(m);
  }

  testing_support::TestEngine engine;
  GlRenderer* gl = nullptr;
};

TEST_F(RenderTest, AnUnlitTexturedQuadShowsTheTexturesExactColours) {
  auto texture = Quadrants();
  QuadFillingTheView(texture);
  auto picture = engine->renderer().Capture(*engine, {kSize, kSize, true});
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width(), kSize);
  size_t differing = 0;
  // Counts differing bytes, alpha included, so that a wrong picture gives one failure with a
  // number instead of up to 64 * 64 * 4 = 16384 of them.
  for (size_t i = 0; i < picture->pixels().size(); ++i) differing += picture->pixels()[i] != texture->pixels()[i];
  EXPECT_EQ(differing, 0u);
}

TEST_F(RenderTest, AnotherHeadlessContextEndingLeavesThisOneDrawing) {
  auto texture = Quadrants();
  QuadFillingTheView(texture);
  {
    std::string error;
    // The second context lives only to the end of this block. Had its end taken down something
    // both contexts depend on, the capture after the block would fail or differ.
    auto other = platform::HeadlessGlContext::Create(error);
    ASSERT_TRUE(other) << error;
  }  // ends here, while the renderer's context lives on
  auto picture = engine->renderer().Capture(*engine, {kSize, kSize, true});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels(), texture->pixels());
}

TEST_F(RenderTest, PreparedGpuCopiesAreTheOnesTheFirstDrawUses) {
  auto texture = Quadrants();
  QuadFillingTheView(texture);
  auto* renderer = engine->scenes().FindFirst<platform::MeshRenderer>();
  engine->Step();  // the white texture and the sky's objects are made once
  // The quad is out of the scene while its texture and mesh are exchanged, so only the Prepare
  // calls below can make the new GPU copies before the counts are read.
  renderer->gameObject().SetActive(false);
  auto fresh = Quadrants();
  auto old_mesh = renderer->mesh;  // kept, so that its copy stays too
  auto mesh = std::make_shared<platform::Mesh>(*renderer->mesh);
  renderer->materials[0]->mainTexture = fresh;
  renderer->mesh = mesh;
  // Counted after the exchange and before Prepare, with the old texture and mesh still referenced,
  // so the differences below come from the two Prepare calls alone.
  const GlRenderer::LiveObjects before = gl->liveObjects();
  engine->renderer().Prepare(fresh);
  engine->renderer().Prepare(mesh);
  GlRenderer::LiveObjects prepared = gl->liveObjects();
  EXPECT_EQ(prepared.textures, before.textures + 1);
  // One mesh costs two buffers and one vertex array, one texture a single texture object.
  EXPECT_EQ(prepared.buffers, before.buffers + 2);
  EXPECT_EQ(prepared.vertex_arrays, before.vertex_arrays + 1);
  renderer->gameObject().SetActive(true);
  engine->Step();
  // The frame drew with the copies made ahead and made none of its own.
  EXPECT_EQ(gl->liveObjects(), prepared);
  auto picture = engine->renderer().Capture(*engine, {kSize, kSize, true});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels(), fresh->pixels());
}

TEST_F(RenderTest, ACanvasPictureCoversItsHalfOnlyAndADisabledCanvasShowsNothing) {
  auto texture = Quadrants();
  QuadFillingTheView(texture);
  GameObject* canvas = engine->CreateObject("Canvas");
  auto* c = canvas->AddComponent<platform::Canvas>();
  // Equal to the capture's size, so one reference pixel is one pixel of the picture.
  c->referenceResolution = {kSize, kSize};
  canvas->AddComponent<platform::RectTransform>()->Stretch();
  GameObject* panel = engine->CreateObject("Panel", canvas);
  auto* rect = panel->AddComponent<platform::RectTransform>();
  // The anchors span the left half of the canvas at full height. With a zero sizeDelta the panel
  // is exactly that area, 32 x 64 pixels.
  rect->anchorMin = {0, 0};
  rect->anchorMax = {0.5f, 1};
  rect->sizeDelta = {0, 0};
  panel->AddComponent<platform::Image>()->color = {1, 1, 0, 1};  // no sprite: plain yellow

  auto with = engine->renderer().Capture(*engine, {kSize, kSize, true});
  ASSERT_TRUE(with);
  size_t left_yellow = 0, right_texture = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* p = &with->pixels()[(static_cast<size_t>(y) * kSize + x) * 4];
      const uint8_t* t = &texture->pixels()[(static_cast<size_t>(y) * kSize + x) * 4];
      // Each half is counted by its own rule: the left must be pure yellow, the right must equal
      // the texture in all four bytes. Both counts must reach 64 * 64 / 2 = 2048, so a panel one
      // column too wide or too narrow fails.
      if (x < kSize / 2) left_yellow += p[0] == 255 && p[1] == 255 && p[2] == 0;
      else right_texture += std::equal(p, p + 4, t);
    }
  EXPECT_EQ(left_yellow, static_cast<size_t>(kSize * kSize / 2));
  EXPECT_EQ(right_texture, static_cast<size_t>(kSize * kSize / 2));

  c->set_enabled(false);
  auto without = engine->renderer().Capture(*engine, {kSize, kSize, true});
  EXPECT_TRUE(std::equal(without->pixels().begin(), without->pixels().end(), texture->pixels().begin()));
  // A capture of the cameras alone never has the controls.
  c->set_enabled(true);
  auto cameras_only = engine->renderer().Capture(*engine, {kSize, kSize, false});
  EXPECT_TRUE(std::equal(cameras_only->pixels().begin(), cameras_only->pixels().end(), texture->pixels().begin()));
}

TEST_F(RenderTest, TheSkyFillsWhatNoSurfaceCoversAndBlendedSurfacesGoOverIt) {
  auto* cam = engine->CreateObject("Camera")->AddComponent<platform::Camera>();
  cam->fieldOfView = 60;
  // Leaves the square at distance 900 inside the view but deep in the depth range, where a sky
  // drawn over distant surfaces would hide it.
  cam->farClipPlane = 1000;
  cam->clearFlags = platform::CameraClear::kSkybox;
  engine->renderSettings().skybox = std::make_shared<platform::Material>();
  engine->renderSettings().skybox->shader = "Skybox";
  engine->renderSettings().skybox->color = {0.2f, 0.4f, 0.9f, 1};
  // Taken before any surface exists, this is the reference for the blended pixel and for the
  // uncovered ones.
  auto sky_only = engine->renderer().Capture(*engine, {kSize, kSize, false});
  ASSERT_TRUE(sky_only);
  // A red square over the left half, one far away near the far plane over
  // the right top, and a half-clear white one over the right bottom.
  auto square = [&](const char* name, Vec3 centre, float half, platform::Color colour,
                    bool blended) {
    // The object keeps its default transform, so the corner positions place the square in the
    // world directly. It faces the camera, parallel to the picture.
    GameObject* o = engine->CreateObject(name);
    auto* r = o->AddComponent<platform::MeshRenderer>();
    r->mesh = std::make_shared<platform::Mesh>();
    r->mesh->positions = {centre + Vec3(-half, -half, 0), centre + Vec3(half, -half, 0),
                          centre + Vec3(half, half, 0), centre + Vec3(-half, half, 0)};
    r->mesh->normals.assign(4, Vec3(0, 0, -1));
    r->mesh->uvs.assign(4, platform::Vec2(0, 0));
    r->mesh->submeshes = {{0, 1, 2, 0, 2, 3}};
    auto m = std::make_shared<platform::Material>();
    m->shader = "Unlit/Texture";
    m->color = colour;
    if (blended) m->alphaMode = platform::AlphaMode::kBlend;
    r->materials.push_back(m);
  };
  const float h = std::tan(glm::radians(30.0f));  // half the view at distance 1
  // In units of half the view this spans -1.98 to -0.02 across, so its right edge falls at 32 -
  // 0.02 * 32 = 31.36 pixels and the right half stays free.
  square("Near", {-h, 0, 1}, h * 0.98f, {1, 0, 0, 1}, false);
  // Scaling by 900 undoes the perspective: the square covers 0.05 to 0.95 of the right and the
  // upper half-view, about pixels 33.6 to 62.4 across.
  square("Far", {h * 900 * 0.5f, h * 900 * 0.5f, 900}, h * 900 * 0.45f, {0, 1, 0, 1}, false);
  square("Glass", {h * 0.5f, -h * 0.5f, 1}, h * 0.45f, {1, 1, 1, 0.5f}, true);
  auto picture = engine->renderer().Capture(*engine, {kSize, kSize, false});
  ASSERT_TRUE(picture);
  auto px = [](const platform::Texture2D& t, int x, int y) {
    const uint8_t* p = &t.pixels()[(static_cast<size_t>(y) * t.width() + x) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(px(*picture, 16, 32), (std::array<int, 3>{255, 0, 0})) << "the near surface";
  EXPECT_EQ(px(*picture, 48, 16), (std::array<int, 3>{0, 255, 0}))
      << "a surface far away stays over the sky";
  const auto sky = px(*sky_only, 48, 48), glass = px(*picture, 48, 48);
  // White at alpha 0.5 over the sky gives the mean of both: a sky byte of 100 would become 177.5.
  // The tolerance leaves room for rounding in the sky's own byte and in the blend.
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(glass[c], (sky[c] + 255) / 2.0, 1.5) << "half white over the sky";
  // Where nothing lies the sky is as it is alone.
  EXPECT_EQ(px(*picture, 63, 63), px(*sky_only, 63, 63));
  // The centre of pixel 33 lies at (33.5 - 32) / 32 = 0.047 of the half-view, just left of the far
  // square's edge at 0.05, so this checks the narrow gap between the surfaces.
  EXPECT_EQ(px(*picture, 33, 1), px(*sky_only, 33, 1));
}

TEST_F(RenderTest, AFrameIsWhatTheScreenshotShows) {
  QuadFillingTheView(Quadrants());
  engine->Step();
  auto shot = engine->renderer().Screenshot(*engine);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width(), kSize);
  EXPECT_EQ(shot->pixels()[0], 200);  // the top-left quadrant is red
}

TEST_F(RenderTest, NoGlObjectsLeakAcrossSceneLoads) {
  // The builder runs at each load and makes new meshes, materials and textures, so every load
  // gives the renderer new copies to make and old ones to release.
  engine->scenes().Register("Content", [](platform::Engine& e) {
    auto* cam = e.CreateObject("Camera")->AddComponent<platform::Camera>();
    cam->transform().SetPosition({0, 1, -4});
    for (int i = 0; i < 5; ++i) {
      auto* r = e.CreateObject("Mesh")->AddComponent<platform::MeshRenderer>();
      r->mesh = std::make_shared<platform::Mesh>();
      r->mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
      r->mesh->submeshes = {{0, 1, 2}};
      r->mesh->ComputeNormals();
      auto m = std::make_shared<platform::Material>();
      m->mainTexture = std::make_shared<platform::Texture2D>(8, 8, "t");
      r->materials.push_back(m);
    }
    auto* t = e.CreateObject("Ground")->AddComponent<platform::Terrain>();
    t->resolution = 9;
    t->size = {10, 1, 10};
    // One height for each grid point: 9 * 9 = 81, which must follow the resolution.
    t->heights.assign(81, 0.5f);
    auto* canvas = e.CreateObject("Canvas");
    canvas->AddComponent<platform::Canvas>();
    auto* raw = e.CreateObject("Picture", canvas)->AddComponent<platform::RawImage>();
    raw->texture = std::make_shared<platform::Texture2D>(4, 4, "r");
  });
  engine->scenes().LoadSceneNow("Content");
  // Lets the objects that are made on first use come into being before the baseline is counted.
  engine->RunFrames(3);
  GlRenderer::LiveObjects before = gl->liveObjects();
  // The scene itself has six textures, five on meshes and one in the picture. More than six shows
  // that they were uploaded and the baseline is not an empty count.
  EXPECT_GT(before.textures, 6);
  for (int i = 0; i < 100; ++i) {
    // The two frames carry out the load and draw the new scene. One object left behind per load
    // would add up to 100 at the final comparison.
    engine->scenes().LoadScene("Content");
    engine->RunFrames(2);
  }
  EXPECT_EQ(gl->liveObjects(), before);
}

TEST(NullRenderer, DrawsNoPixels) {
  // Without the DrawOffScreen call of the fixture above, the engine has a renderer that draws
  // nothing, and its Capture returns an empty pointer.
  testing_support::TestEngine engine;
  EXPECT_FALSE(engine->renderer().drawsPixels());
  EXPECT_FALSE(engine->renderer().Capture(*engine, {}));
}

}  // namespace
