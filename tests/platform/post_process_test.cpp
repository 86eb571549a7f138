// Cameras drawn through a full-screen material, and cameras that draw into
// a share of the frame, with the GL renderer (headless EGL).
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/resource/mesh.h"
#include "platform/resource/texture.h"
#include "platform/ui/widgets.h"
#include "test_support.h"

using platform::Camera;
using platform::GameObject;
using platform::GlRenderer;
using platform::Texture2D;

namespace {

// Draws small frames off screen and judges them by their pixels. The fixture loads an empty scene,
// attaches an off-screen GL renderer and sizes the screen; the tests then add cameras, capture
// pictures and look up pixels in them, in part by comparing captures taken before and after a
// camera's pass is set. The last test compares counts of live GL objects instead.
constexpr int kWidth = 120, kHeight = 80;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

class PostProcessTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so tests can use gl unchecked. The
  // screen gets the size that Picture() asks for, so a screenshot can be compared with a capture
  // pixel by pixel.
  void SetUp() override {
    testing_support::LoadEmptyScene(*engine);
    std::string error;
    gl = testing_support::DrawOffScreen(*engine, error);
    ASSERT_TRUE(gl) << error;
    engine->screen().SetSize(kWidth, kHeight);
  }
  Camera* MakeCamera(const char* name, platform::Color background, float depth = 0) {
    auto* c = engine->CreateObject(name)->AddComponent<Camera>();
    c->clearFlags = platform::CameraClear::kSolidColor;
    c->backgroundColor = background;
    c->depth = depth;
    return c;
  }
  static std::shared_ptr<platform::Material> Pass(const std::string& shader) {
    auto m = std::make_shared<platform::Material>();
    m->shader = shader;
    return m;
  }
  // A white square over the top-left corner, on a canvas.
  void CornerBadge() {
    GameObject* canvas = engine->CreateObject("Canvas");
    canvas->AddComponent<platform::Canvas>();
    canvas->AddComponent<platform::RectTransform>()->Stretch();
    GameObject* badge = engine->CreateObject("Badge", canvas);
    badge->AddComponent<platform::RectTransform>()->Place({0, 1}, {120, -120}, {240, 240});
    badge->AddComponent<platform::Image>()->color = {0.9f, 0.9f, 0.2f, 1};
  }
  std::shared_ptr<Texture2D> Picture() {
    return engine->renderer().Capture(*engine, {kWidth, kHeight, true});
  }
  // Rows from the top, as pictures are stored.
  static Rgb At(const Texture2D& t, int x, int y) {
    // Four bytes a pixel, with alpha left out of the result: (3, 3) in a picture 120 wide starts
    // at (3 * 120 + 3) * 4 = 1452. Nothing checks the range, so x and y must lie inside the
    // picture.
    const uint8_t* p = &t.pixels()[(static_cast<size_t>(y) * t.width() + x) * 4];
    return {p[0], p[1], p[2]};
  }

  testing_support::TestEngine engine;
  GlRenderer* gl = nullptr;
};

TEST_F(PostProcessTest, TheVignetteDarkensTheEdgesWarmlyAndLeavesTheMiddleAndTheUiAsTheyAre) {
  Camera* camera = MakeCamera("Camera", {0.6f, 0.6f, 0.6f, 1});
  CornerBadge();
  auto plain = Picture();
  camera->postProcess = Pass("PostProcess/Vignette");
  auto shaded = Picture();
  ASSERT_TRUE(plain && shaded);
  EXPECT_EQ(At(*shaded, kWidth / 2, kHeight / 2), At(*plain, kWidth / 2, kHeight / 2));
  // The corner opposite the badge shows only background, 0.6 * 255 = 153 in each colour, so red
  // has to fall below 123, and a gap between red and blue can come only from the pass.
  const Rgb corner = At(*shaded, kWidth - 1, kHeight - 1),
            before = At(*plain, kWidth - 1, kHeight - 1);
  EXPECT_LT(corner.r, before.r - 30);
  EXPECT_LT(corner.b, corner.r - 15);  // warm: blue goes first
  const Rgb edge = At(*shaded, kWidth - 1, kHeight / 2);
  EXPECT_LT(edge.g, before.g);  // the edges darken too,
  EXPECT_GT(edge.g, corner.g);  // less than the corners
  // The canvas is drawn over the pass, as it was.
  EXPECT_EQ(At(*shaded, 3, 3), At(*plain, 3, 3));
  // 0.9 * 255 rounds to 230 and 0.2 * 255 is 51: the pixel really lies on the badge, so the
  // comparison above is not one of two backgrounds.
  EXPECT_EQ(At(*plain, 3, 3), (Rgb{230, 230, 51}));

  // The frame shown carries it too.
  engine->Step();
  auto shown = engine->renderer().Screenshot(*engine);
  ASSERT_TRUE(shown);
  EXPECT_EQ(At(*shown, kWidth - 1, kHeight - 1), corner);
}

TEST_F(PostProcessTest, TheCopyAndAnUnknownShaderGiveThePictureExactlyAndTheUnknownOneIsToldOnce) {
  Camera* camera = MakeCamera("Camera", {0.2f, 0.45f, 0.7f, 1});
  // Something with detail in it: a textured quad across the view.
  GameObject* quad = engine->CreateObject("Quad");
  quad->transform().SetPosition({0, 0, 3});
  auto* r = quad->AddComponent<platform::MeshRenderer>();
  r->mesh = std::make_shared<platform::Mesh>();
  r->mesh->positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  r->mesh->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  r->mesh->submeshes = {{0, 1, 2, 0, 2, 3}};
  auto checker = std::make_shared<Texture2D>(8, 8, "checker");
  // Odd sums give 250, even ones 10. Adding the row i / 8 shifts the pattern by one per row: texel
  // 0 is 10, but texel 8, which starts the next row, has 8 + 1 = 9 and is 250.
  for (int i = 0; i < 64; ++i)
    for (int k = 0; k < 4; ++k)
      checker->pixels()[static_cast<size_t>(i) * 4 + k] = ((i + i / 8) % 2) ? 250 : 10;
  auto material = Pass("Unlit/Texture");
  material->mainTexture = checker;
  r->materials.push_back(material);
  auto plain = Picture();
  for (const char* shader : {"PostProcess/Copy", "PostProcess/Sepia"}) {
    SCOPED_TRACE(shader);
    camera->postProcess = Pass(shader);
    // Several frames and a capture go through the pass, so a message logged on each draw would be
    // counted more than once below.
    engine->RunFrames(3);
    auto passed = Picture();
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->pixels(), plain->pixels());
  }
  size_t told = 0;
  for (const auto& line : engine.log())
    if (line.text.find("no post-process shader \"PostProcess/Sepia\"") != std::string::npos) ++told;
  EXPECT_EQ(told, 1u);
  EXPECT_FALSE(engine.Logged("PostProcess/Copy"));
}

TEST_F(PostProcessTest, ACameraDrawsOnlyIntoItsShareOfTheFrame) {
  MakeCamera("Back", {0, 0, 1, 1}, 0);
  Camera* left = MakeCamera("Left", {1, 0, 0, 1}, 1);
  left->rect = {0, 0, 0.5f, 1};
  auto picture = Picture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(At(*picture, 10, 40), (Rgb{255, 0, 0}));
  EXPECT_EQ(At(*picture, 110, 40), (Rgb{0, 0, 255}));
  // Through a pass, too: the vignette is the share's own.
  left->postProcess = Pass("PostProcess/Vignette");
  picture = Picture();
  // Column 30 is the centre of the share but only a quarter of the way across the frame, where a
  // vignette laid over the whole frame would not be centred.
  EXPECT_EQ(At(*picture, 30, 40), (Rgb{255, 0, 0}));  // the middle of the left half
  EXPECT_LT(At(*picture, 59, 79).r, 200);             // a corner of the left half
  EXPECT_EQ(At(*picture, 110, 40), (Rgb{0, 0, 255}));
}

TEST_F(PostProcessTest, APassCameraThatClearsNothingStartsFromTheFrameBelowIt) {
  MakeCamera("Back", {0, 1, 0, 1}, 0);
  Camera* over = MakeCamera("Over", {1, 0, 0, 1}, 1);
  // Its red background must not appear. The pass writes over the frame, so its input has to hold
  // the green already drawn, or the copy would wipe it out.
  over->clearFlags = platform::CameraClear::kDepthOnly;
  over->postProcess = Pass("PostProcess/Copy");
  auto picture = Picture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(At(*picture, 60, 40), (Rgb{0, 255, 0}));
}

TEST_F(PostProcessTest, ThePassesTargetsAreFreedOnceNoCameraUsesThem) {
  Camera* camera = MakeCamera("Camera", {0.5f, 0.5f, 0.5f, 1});
  // Drawing before the count lets objects made on first use exist already, so they don't show up
  // as a leak.
  engine->RunFrames(2);
  Picture();
  const GlRenderer::LiveObjects before = gl->liveObjects();
  camera->postProcess = Pass("PostProcess/Vignette");
  engine->RunFrames(3);
  Picture();
  engine->renderer().Capture(*engine, {64, 64, true});  // a capture of another size
  // Without this the final equality could hold merely because the pass had made no target.
  EXPECT_GT(gl->liveObjects().framebuffers, before.framebuffers);
  camera->postProcess = nullptr;
  engine->RunFrames(3);
  EXPECT_EQ(gl->liveObjects(), before);
}

}  // namespace
