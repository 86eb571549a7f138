// The avatar editor drawn by the GL renderer (headless EGL): its preview
// through the vignette pass, and the GL objects it leaves behind.
#include <gtest/gtest.h>

#include "avatar/avo_post_process.h"
#include "editor_fixture.h"
#include "platform/render/camera.h"
#include "platform/render/gl_renderer.h"
#include "platform/resource/texture.h"

namespace {

struct Rgb {
  int r, g, b;
  int sum() const { return r + g + b; }
  bool operator==(const Rgb&) const = default;
};

Rgb At(const platform::Texture2D& t, int x, int y) {
  const uint8_t* p = &t.pixels()[(static_cast<size_t>(y) * t.width() + x) * 4];
  return {p[0], p[1], p[2]};
}

class CharacterEditorGlTest : public testing_support::EditorTest {};

TEST_F(CharacterEditorGlTest, ThePreviewsCornersAreDarkenedAndItsMiddleAndTheControlsAreNot) {
  constexpr int kW = 540, kH = 960;
  UseGlRenderer(kW, kH);
  OpenEditor();
  engine->RunFrames(3);
  auto* pass = Find("EditorCamera")->GetComponent<sculptora::AvoPostProcess>();
  ASSERT_NE(pass, nullptr);
  auto shaded = engine->renderer().Capture(*engine, {kW, kH, true});
  pass->set_enabled(false);
  auto plain = engine->renderer().Capture(*engine, {kW, kH, true});
  ASSERT_TRUE(shaded && plain);
  // The preview's share of the screen, in picture rows from the top.
  const platform::ViewportRect r = Find("EditorCamera")->GetComponent<platform::Camera>()->rect;
  const int left = 1, right = kW - 2;
  const int top = static_cast<int>(kH * (1 - r.y - r.height)) + 2,
            bottom = static_cast<int>(kH * (1 - r.y)) - 2;
  const int middle_row = (top + bottom) / 2;
  for (auto [x, y] : {std::pair{left, top}, std::pair{right, top}, std::pair{left, bottom},
                      std::pair{right, bottom}}) {
    SCOPED_TRACE(testing::Message() << "corner " << x << ", " << y);
    EXPECT_LT(At(*shaded, x, y).sum(), At(*plain, x, y).sum() * 0.8);
  }
  // The middle of the preview (the avatar) and the controls below it.
  EXPECT_EQ(At(*shaded, kW / 2, middle_row), At(*plain, kW / 2, middle_row));
  for (int y : {bottom + 40, kH - 30})
    for (int x : {20, kW / 2, kW - 20})
      EXPECT_EQ(At(*shaded, x, y), At(*plain, x, y)) << x << ", " << y;
  // The top bar over the preview's top edge is the canvas's, untouched.
  EXPECT_EQ(At(*shaded, kW / 2, 10), At(*plain, kW / 2, 10));
}

TEST_F(CharacterEditorGlTest, AHundredEditorVisitsLeaveNoGlObjectBehind) {
  UseGlRenderer(270, 480);
  auto& gl = static_cast<platform::GlRenderer&>(engine->renderer());
  engine->scenes().LoadSceneNow("Menu");
  engine->RunFrames(3);
  const platform::GlRenderer::LiveObjects fresh = gl.liveObjects();
  // The first visit sends the race's meshes and pictures to the GPU; they
  // stay while the race library holds the race, as the figure uses them too.
  OpenEditor();
  engine->scenes().LoadSceneNow("Menu");
  engine->RunFrames(3);
  const platform::GlRenderer::LiveObjects before = gl.liveObjects();
  EXPECT_EQ(before.framebuffers, fresh.framebuffers);  // the pass's target is gone
  EXPECT_EQ(before.renderbuffers, fresh.renderbuffers);
  for (int visit = 0; visit < 100; ++visit) {
    OpenEditor();
    engine->Step();
    engine->scenes().LoadSceneNow("Menu");
    engine->RunFrames(1);
  }
  engine->RunFrames(3);
  EXPECT_EQ(gl.liveObjects(), before);
}

}  // namespace
