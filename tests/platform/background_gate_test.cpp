// Background work stepping aside while a frame is drawn on the CPU: the
// gate itself, when the engine closes it, and the decoders' checkpoints
// (which must not change what they decode).
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>

#include "platform/core/background_gate.h"
#include "platform/engine/engine.h"
#include "platform/formats/image_codec.h"
#include "platform/media/thumbnails.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/resource/texture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using platform::BackgroundGate;

namespace {

// Spins (no sleeping) until `condition` holds.
template <class F>
void SpinUntil(F condition) {
  while (!condition()) std::this_thread::yield();
}

// A gate whose bound a slow test machine never reaches.
constexpr double kMinute = 60;

TEST(BackgroundGate, PassesAtOnceWhileOpenAndHoldsWorkUntilOpened) {
  BackgroundGate gate(kMinute);
  gate.Pass();
  EXPECT_EQ(gate.waits(), 0u);

  gate.Close();
  std::atomic<bool> passed{false};
  std::thread worker([&] {
    gate.Pass();
    passed = true;
  });
  SpinUntil([&] { return gate.waits() == 1; });
  EXPECT_FALSE(passed);
  gate.Open();
  worker.join();
  EXPECT_TRUE(passed);
  EXPECT_FALSE(gate.closed());
}

TEST(BackgroundGate, AGateLeftClosedHoldsWorkBackOnlyForABoundedTime) {
  BackgroundGate gate(0.05);
  gate.Close();
  // Never opened: the first pass waits out the bound, later ones go through.
  for (int i = 0; i < 3; ++i) gate.Pass();
  EXPECT_EQ(gate.waits(), 1u);
  EXPECT_TRUE(gate.closed());
}

// The engine closes the gate from the render to the end of the frame when
// its renderer draws on the CPU and the clock is real; never on the
// virtual clock, where the frame waits for its jobs anyway.
TEST(BackgroundGate, TheEngineClosesItWhileASoftwareRendererDrawsOnRealTime) {
  for (auto mode : {platform::FrameClock::Mode::kReal, platform::FrameClock::Mode::kVirtual}) {
    SCOPED_TRACE(mode == platform::FrameClock::Mode::kReal ? "real time" : "virtual clock");
    testing_support::TempDir dir;
    platform::EngineOptions options;
    options.data_dir = dir.path() / "data";
    options.streaming_assets_dir = dir.path() / "streaming";
    fs::create_directories(options.streaming_assets_dir);
    options.clock = mode;
    options.log_to_stderr = false;
    platform::Engine engine(std::move(options));
    testing_support::LoadEmptyScene(engine);
    std::string error;
    auto context = platform::HeadlessGlContext::Create(error);
    ASSERT_TRUE(context) << error;
    auto renderer = platform::GlRenderer::Create(std::move(context), engine, error);
    ASSERT_TRUE(renderer) << error;
    if (!renderer->drawsOnCpu()) GTEST_SKIP() << "the GL driver draws on a GPU here";
    engine.SetRenderer(std::move(renderer));
    engine.screen().SetSize(32, 32);
    bool closed_in_update = true, closed_in_render = false, closed_at_end = false;
    engine.AddFrameHook(platform::FrameStage::kPostUpdate, [&] { closed_in_update = engine.backgroundGate().closed(); });
    engine.AddFrameHook(platform::FrameStage::kRender, [&] { closed_in_render = engine.backgroundGate().closed(); });
    engine.AddFrameHook(platform::FrameStage::kEndOfFrame, [&] { closed_at_end = engine.backgroundGate().closed(); });
    engine.Step();
    const bool real = mode == platform::FrameClock::Mode::kReal;
    EXPECT_FALSE(closed_in_update);
    EXPECT_EQ(closed_in_render, real);
    EXPECT_EQ(closed_at_end, real);
    EXPECT_FALSE(engine.backgroundGate().closed());
    engine.Shutdown();
  }
}

// ---- checkpoints in the decoders ---------------------------------------------------

// A PNG written by libpng, interlaced (Adam7) or not, RGB, with a pattern
// that differs in every row and column.
platform::Bytes PatternPng(int width, int height, bool interlaced) {
  platform::Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<platform::Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 3);
      p[2] = static_cast<uint8_t>((x ^ y) * 5);
    }
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) rows[y] = &pixels[static_cast<size_t>(y) * width * 3];
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(DecoderCheckpoints, APngDecodesTheSamePixelsWithCheckpointsBetweenBandsOfRows) {
  constexpr int kWidth = 37, kHeight = 300;
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    const platform::Bytes png = PatternPng(kWidth, kHeight, interlaced);
    auto plain = platform::DecodeImage(png, "pattern.png");
    ASSERT_TRUE(plain.texture) << plain.error;
    int calls = 0;
    auto paused = platform::DecodeImage(png, "pattern.png", nullptr, [&] { ++calls; });
    ASSERT_TRUE(paused.texture) << paused.error;
    EXPECT_EQ(paused.texture->pixels(), plain.texture->pixels());
    // Every 64 rows of every pass: 4 bands, times 7 passes when interlaced.
    EXPECT_EQ(calls, interlaced ? 7 * (kHeight / 64) : kHeight / 64);
    const uint8_t* p = &plain.texture->pixels()[(static_cast<size_t>(299) * kWidth + 36) * 4];
    EXPECT_EQ(p[0], static_cast<uint8_t>(36 * 7 + 299));
    EXPECT_EQ(p[1], static_cast<uint8_t>(299 * 3));
    EXPECT_EQ(p[2], static_cast<uint8_t>((36 ^ 299) * 5));
    EXPECT_EQ(p[3], 255);
  }
}

// Scaled in bands of source rows: a vertical ramp stays a smooth ramp (a
// band placed wrongly would show as a step or a repeated stretch).
TEST(DecoderCheckpoints, ScalingInBandsKeepsEveryRowInPlace) {
  constexpr int kWidth = 90, kHeight = 1000;
  auto ramp = std::make_shared<platform::Texture2D>(kWidth, kHeight, "ramp");
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &ramp->pixels()[(static_cast<size_t>(y) * kWidth + x) * 4];
      p[0] = static_cast<uint8_t>(y * 255 / (kHeight - 1));
      p[1] = static_cast<uint8_t>(x < kWidth / 2 ? 0 : 200);
      p[2] = 0;
      p[3] = 255;
    }
  int calls = 0;
  for (auto fit : {platform::ThumbnailFit::kContain, platform::ThumbnailFit::kCover}) {
    auto out = platform::ScalePicture(ramp, {50, 50, fit}, [&] { ++calls; });
    ASSERT_TRUE(out);
    const int w = out->width(), h = out->height();
    // Cover keeps the middle 90 of the 1000 rows; contain all of them.
    const double first = fit == platform::ThumbnailFit::kCover ? 455 : 0, span = fit == platform::ThumbnailFit::kCover ? 90 : 1000;
    for (int y = 0; y < h; ++y) {
      const double expected = (first + (y + 0.5) * span / h) * 255 / (kHeight - 1);
      EXPECT_NEAR(out->pixels()[(static_cast<size_t>(y) * w + w / 4) * 4], expected, 3) << "row " << y;
    }
    EXPECT_NEAR(out->pixels()[(static_cast<size_t>(h / 2) * w + w - 1) * 4 + 1], 200, 2);
  }
  EXPECT_EQ(calls, 8 + 1);  // 1000 rows in bands of 128; the cover crop's 90 rows in one
}

TEST(DecoderCheckpoints, AThumbnailDecodeWaitsAtTheClosedGateAndFinishesOnceItOpens) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "photo.png";
  const platform::Bytes png = PatternPng(200, 700, false);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  BackgroundGate gate(kMinute);
  gate.Close();
  platform::Thumbnail thumbnail;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    thumbnail = platform::PictureThumbnailNow(file, {64, 64, platform::ThumbnailFit::kCover}, gate.Checkpoint());
    done = true;
  });
  SpinUntil([&] { return gate.waits() >= 1; });
  EXPECT_FALSE(done);
  gate.Open();
  worker.join();
  ASSERT_TRUE(thumbnail.picture) << thumbnail.error;
  EXPECT_EQ(thumbnail.picture->width(), 64);
  EXPECT_EQ(thumbnail.picture->height(), 64);
}

}  // namespace
