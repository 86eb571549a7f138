// The MP4 recorder and the camera input on the virtual clock, checked with
// ffprobe and our own decoder: the format, frame counts and key frames of
// clips of several lengths, the bit rate of a busy clip, what the frames
// show, several recorders at once and the working files.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "media_support.h"
#include "platform/media/camera_input.h"
#include "platform/media/media_services.h"
#include "platform/media/mp4_recorder.h"
#include "platform/media/run_folder.h"
#include "platform/render/camera.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/renderer.h"
#include "test_support.h"

using platform::Mp4Recorder;
using testing_support::ColourAt;
using testing_support::KnownColours;
using testing_support::Near;
using testing_support::ProbeVideo;
using testing_support::TestEngine;

namespace {

struct Finished {
  bool called = false;
  std::string path;
};

std::shared_ptr<Mp4Recorder> MakeRecorder(platform::Engine& engine, Finished& finished,
                                          platform::VideoFormat format = {}) {
  std::string error;
  auto recorder = Mp4Recorder::Create(engine, format, [&finished](const std::string& path) {
    finished.called = true;
    finished.path = path;
  }, error);
  EXPECT_TRUE(recorder) << error;
  return recorder;
}

// Frames of a picture that changes everywhere every frame: the hardest
// case for the encoder's rate.
void FeedNoise(Mp4Recorder& recorder, int frames) {
  std::mt19937 random(7);
  for (int i = 0; i < frames; ++i) {
    uint8_t* pixels = recorder.AcquireFrame();
    ASSERT_TRUE(pixels);
    const size_t n = static_cast<size_t>(recorder.format().width) * recorder.format().height * 4;
    for (size_t p = 0; p < n; p += 4) {
      uint32_t v = random();
      pixels[p] = static_cast<uint8_t>(v), pixels[p + 1] = static_cast<uint8_t>(v >> 8);
      pixels[p + 2] = static_cast<uint8_t>(v >> 16), pixels[p + 3] = 255;
    }
    recorder.CommitFrame(i / 30.0);
  }
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine->scenes().Register("Known", [](platform::Engine& e) { testing_support::BuildKnownColourScene(e); });
    engine->scenes().LoadSceneNow("Known");
  }

  // Records the main camera for `engine_frames` frames (60 per second) and
  // returns the finished file's path.
  std::string RecordFrames(int engine_frames) {
    Finished finished;
    std::shared_ptr<Mp4Recorder> recorder;
    std::shared_ptr<platform::RealtimeClock> clock;
    std::unique_ptr<platform::CameraInput> input;
    // Started and stopped where a tap would do it: before the render of
    // the frame.
    const int64_t start_frame = engine->time().frameCount() + 1;
    const int64_t stop_frame = start_frame + engine_frames;
    int hook = engine->AddFrameHook(platform::FrameStage::kPreUpdate, [&] {
      if (engine->time().frameCount() == start_frame) {
        recorder = MakeRecorder(*engine, finished);
        clock = std::make_shared<platform::RealtimeClock>(engine->time());
        std::string error;
        input = platform::CameraInput::Create(*engine, recorder, clock, {platform::Camera::Main(*engine)}, error);
        EXPECT_TRUE(input) << error;
      } else if (engine->time().frameCount() == stop_frame) {
        input.reset();
        recorder->Dispose();
      }
    });
    engine->RunFrames(engine_frames + 1);
    engine->RemoveFrameHook(hook);
    EXPECT_TRUE(recorder->disposed());
    EXPECT_FALSE(finished.called) << "the path comes later, on the main thread";
    engine->Step();
    EXPECT_TRUE(finished.called);
    return finished.path;
  }

  TestEngine engine;
};

TEST_F(RecordingTest, ClipsHaveTheFormatFrameCountAndKeyFramesAsked) {
  struct Case {
    const char* name;
    int engine_frames;
    int video_frames;
  } cases[] = {{"one frame", 1, 1}, {"one second", 60, 30}, {"three seconds", 180, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = RecordFrames(c.engine_frames);
    ASSERT_FALSE(path.empty());
    auto v = ProbeVideo(path);
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.width, 720);
    EXPECT_EQ(v.height, 1280);
    EXPECT_EQ(v.pix_fmt, "yuv420p");
    EXPECT_EQ(v.r_frame_rate, "30/1");
    EXPECT_EQ(v.avg_frame_rate, "30/1");
    EXPECT_EQ(v.color_space, "smpte170m");
    EXPECT_EQ(v.video_streams, 1);
    EXPECT_EQ(v.audio_streams, 0);
    EXPECT_NEAR(v.frames, c.video_frames, 1);
    EXPECT_NEAR(v.duration, c.video_frames / 30.0, 1 / 30.0 + 1e-3);
    EXPECT_EQ(v.key_frames, std::vector<int>{0});
  }
}

TEST_F(RecordingTest, KeyFramesComeEveryThreeSecondsAndNowhereElse) {
  Finished finished;
  platform::VideoFormat fastest;  // where key frames go does not depend on the preset
  fastest.preset = "ultrafast";
  auto recorder = MakeRecorder(*engine, finished, fastest);
  FeedNoise(*recorder, 200);  // cuts everywhere: no scene cut may add a key frame
  recorder->Dispose();
  engine->Step();
  auto v = ProbeVideo(finished.path);
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_EQ(v.frames, 200);
  EXPECT_EQ(v.key_frames, (std::vector<int>{0, 90, 180}));
}

TEST_F(RecordingTest, ABusyClipKeepsToTheBitRateWithinTwentyPercent) {
  Finished finished;
  auto recorder = MakeRecorder(*engine, finished);
  FeedNoise(*recorder, 90);
  recorder->Dispose();
  engine->Step();
  auto v = ProbeVideo(finished.path);
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_NEAR(v.bit_rate, 5909760.0, 5909760.0 * 0.2);
  RecordProperty("bit_rate", std::to_string(static_cast<long>(v.bit_rate)));
}

TEST_F(RecordingTest, FramesShowTheMainCameraUprightWithoutTheCanvas) {
  std::string path = RecordFrames(60);
  for (double at : {0.0, 0.5, 0.9}) {
    auto frame = testing_support::VideoFrame(path, at);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width(), 720);
    // Video colours pass through limited-range YUV 4:2:0: a small tolerance.
    EXPECT_TRUE(Near(ColourAt(*frame, 0.5f, 0.5f), KnownColours::kQuad, 10));
    EXPECT_TRUE(Near(ColourAt(*frame, 0.05f, 0.05f), KnownColours::kBackground, 10)) << "no button";
    EXPECT_TRUE(Near(ColourAt(*frame, 0.95f, 0.95f), KnownColours::kBackground, 10));
    // Upright: the rectangle lies above the middle.
    EXPECT_TRUE(Near(ColourAt(*frame, 0.5f, 0.28f), KnownColours::kQuad, 10));
    EXPECT_TRUE(Near(ColourAt(*frame, 0.5f, 0.70f), KnownColours::kBackground, 10));
  }
}

TEST_F(RecordingTest, FramesTakenFromAFrameThatIsDrawnShowNoCanvasWhateverTheScreensSize) {
  // A renderer that draws every frame: the video's picture is the frame's
  // own camera pass (copied before the canvas, scaled when the screen is
  // larger), or drawn apart when the screen's shape differs.
  struct Case {
    const char* name;
    int width, height;
  } cases[] = {{"the video's size", 720, 1280}, {"larger, same shape", 1080, 1920}, {"another shape", 800, 1000}};
  // One renderer for all: headless contexts share one EGL display.
  std::string error;
  auto context = platform::HeadlessGlContext::Create(error);
  ASSERT_TRUE(context) << error;
  engine->SetRenderer(platform::GlRenderer::Create(std::move(context), *engine, error, true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->screen().SetSize(c.width, c.height);
    std::string path = RecordFrames(20);
    auto frame = testing_support::VideoFrame(path, 0.2);
    ASSERT_TRUE(frame);
    if (c.width * 16 == c.height * 9) {
      EXPECT_TRUE(Near(ColourAt(*frame, 0.05f, 0.05f), KnownColours::kBackground, 10)) << "no button";
      EXPECT_TRUE(Near(ColourAt(*frame, 0.5f, 0.28f), KnownColours::kQuad, 10));
    } else {
      EXPECT_TRUE(Near(ColourAt(*frame, 0.05f, 0.05f), KnownColours::kBackground, 10)) << "no button";
      EXPECT_TRUE(Near(ColourAt(*frame, 0.5f, 0.5f), KnownColours::kQuad, 10));
    }
    // The screen itself still has the button.
    auto shown = engine->renderer().Screenshot(*engine);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(Near(ColourAt(*shown, 0.1f, 0.1f), KnownColours::kButton, 2));
  }
}

TEST_F(RecordingTest, ASlotTakesTheNewestFrameAndRepeatsTheLastUntilTheEnd) {
  Finished finished;
  auto recorder = MakeRecorder(*engine, finished);
  auto paint = [&](uint8_t grey, double at) {
    uint8_t* p = recorder->AcquireFrame();
    ASSERT_TRUE(p);
    std::fill(p, p + 720 * 1280 * 4, grey);
    recorder->CommitFrame(at);
  };
  paint(20, 0.0);
  paint(200, 0.01);  // same slot: replaces the first
  paint(100, 0.1);   // slot 3: slots 1 and 2 repeat the 200 frame
  recorder->EndInput(0.2);  // slots 4 and 5 repeat the last
  recorder->Dispose();
  engine->Step();
  auto v = ProbeVideo(finished.path);
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_EQ(v.frames, 6);
  auto grey_at = [&](double t) { return testing_support::ColourAt(*testing_support::VideoFrame(finished.path, t), 0.5f, 0.5f).g; };
  EXPECT_NEAR(grey_at(0.0), 200, 6);
  EXPECT_NEAR(grey_at(2 / 30.0), 200, 6);
  EXPECT_NEAR(grey_at(3 / 30.0), 100, 6);
  EXPECT_NEAR(grey_at(5 / 30.0), 100, 6);
}

TEST_F(RecordingTest, SeveralRecordersRunAtOnceIntoTheirOwnFiles) {
  Finished a, b;
  auto first = MakeRecorder(*engine, a);
  auto second = MakeRecorder(*engine, b);
  FeedNoise(*first, 10);
  FeedNoise(*second, 20);
  first->Dispose();
  second->Dispose();
  engine->Step();
  ASSERT_TRUE(a.called && b.called);
  EXPECT_NE(a.path, b.path);
  EXPECT_EQ(ProbeVideo(a.path).frames, 10);
  EXPECT_EQ(ProbeVideo(b.path).frames, 20);
  // Only the two finished videos are in the working folder: no temporaries.
  auto folder = std::filesystem::path(a.path).parent_path();
  EXPECT_EQ(testing_support::FilesIn(folder, true).size(), 3u) << "two videos and the folder's lock";
}

TEST_F(RecordingTest, AFailedStartNamesTheReasonAndARecordingWithoutFramesGivesNoFile) {
  std::string error;
  platform::VideoFormat odd;
  odd.width = 721;
  EXPECT_FALSE(Mp4Recorder::Create(*engine, odd, nullptr, error));
  EXPECT_NE(error.find("721"), std::string::npos);
  platform::VideoFormat sound;
  sound.audioChannelCount = 2;
  EXPECT_FALSE(Mp4Recorder::Create(*engine, sound, nullptr, error));
  platform::VideoFormat preset;
  preset.preset = "no-such-preset";
  EXPECT_FALSE(Mp4Recorder::Create(*engine, preset, nullptr, error));
  EXPECT_NE(error.find("no-such-preset"), std::string::npos);

  Finished finished;
  auto empty = MakeRecorder(*engine, finished);
  empty->Dispose();
  engine->Step();
  EXPECT_TRUE(finished.called);
  EXPECT_EQ(finished.path, "");
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "no frame was recorded"));
}

TEST_F(RecordingTest, ACancelledRecorderCallsNothingAndLeavesNoFile) {
  Finished finished;
  auto recorder = MakeRecorder(*engine, finished);
  FeedNoise(*recorder, 5);
  recorder->Cancel();
  engine->RunFrames(3);
  engine->media().recordingsInProgress();
  EXPECT_FALSE(finished.called);
  std::string error;
  auto folder = engine->media().runFolder(platform::MediaServices::kRecordingsFolder, error);
  ASSERT_TRUE(folder);
  while (engine->media().recordingsInProgress() > 0) engine->Step();
  EXPECT_EQ(testing_support::FilesIn(folder->path(), true), std::vector<std::string>{".lock"});
}

TEST_F(RecordingTest, EarlierRunsWorkingFilesGoAndLiveRunsStay) {
  const auto parent = engine.dataDir() / "cache-test";
  std::string error;
  auto live = platform::RunFolder::Open(parent, error);
  ASSERT_TRUE(live) << error;
  std::filesystem::create_directories(parent / "run-1-dead");
  std::ofstream(parent / "run-1-dead" / "video-1.mp4") << "old";
  std::ofstream(parent / "stray.part") << "x";
  EXPECT_EQ(platform::RunFolder::RemoveEarlierRuns(parent), 2);
  EXPECT_TRUE(std::filesystem::exists(live->path()));
  EXPECT_FALSE(std::filesystem::exists(parent / "run-1-dead"));
  live.reset();  // its run ends: the next clean-up takes it
  EXPECT_EQ(platform::RunFolder::RemoveEarlierRuns(parent), 1);
}

}  // namespace
