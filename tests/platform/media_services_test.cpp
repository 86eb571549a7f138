// Worker results on the main thread, the share sheet (headless and with a
// real command), video thumbnails and the video player.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "media_support.h"
#include "platform/core/worker_pool.h"
#include "platform/media/media_services.h"
#include "platform/media/mp4_recorder.h"
#include "platform/media/thumbnails.h"
#include "platform/media/video_player.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::TestEngine;

namespace {

// Exercises the main-thread queue, the worker pool, the share sheet, video thumbnails and the
// video player, mostly on a virtual clock. There a Step waits for jobs already begun and runs
// their completions, so tests start work, step once and check the answers without sleeping.
// RecordIndexedClip paints each frame's number into its picture and ReadIndex reads it back, which
// lets the video tests name the exact frame they got. ReadAll returns a file's bytes, or an empty
// string if the file cannot be opened.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// ---- the main-thread queue ------------------------------------------------------

TEST(MainThreadQueue, OnTheVirtualClockTheNextFrameWaitsForEveryJobBegunBeforeIt) {
  TestEngine engine;
  std::vector<int> order;
  std::atomic<bool> release{false};
  // Begun on the main thread before the worker exists, so the queue counts the job however late
  // that thread gets going.
  auto slow = engine->mainThread().BeginJob();
  std::thread worker([slow, &release] {
    while (!release) std::this_thread::yield();
    // Ends the job with nothing to run, so it adds no entry to the order.
    slow.Complete(nullptr);
  });
  engine->mainThread().Post([&] { order.push_back(1); });
  auto fast = engine->mainThread().BeginJob();
  fast.Complete([&] { order.push_back(2); });
  // Must come before Step. The worker spins until it sees this flag, and Step waits for the
  // worker's job, so the other way round neither would finish.
  release = true;
  engine->Step();  // waits for the slow job, then runs both in the order posted
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(engine->mainThread().pendingJobs(), 0u);
}

TEST(MainThreadQueue, AJobDroppedWithoutCompletionEndsAndOnlyTheFirstCompletionRuns) {
  TestEngine engine;
  int runs = 0;
  {
    auto job = engine->mainThread().BeginJob();
    // A copy stands for the same job. The copy completes it first, so the original's completion is
    // ignored and runs ends at 1, not 10 or 11.
    auto copy = job;
    copy.Complete([&] { ++runs; });
    job.Complete([&] { runs += 10; });
  }
  { auto dropped = engine->mainThread().BeginJob(); }
  // Both jobs are over before any Step: completing or dropping a job ends it, while a completion's
  // callback still waits for the frame.
  EXPECT_EQ(engine->mainThread().pendingJobs(), 0u);
  engine->Step();
  EXPECT_EQ(runs, 1);
}

TEST(MainThreadQueue, OnRealTimeNothingWaits) {
  platform::EngineOptions options;
  // Declared before the engine, so the folder is removed only after the engine using it is gone.
  testing_support::TempDir dir;
  options.data_dir = dir.path();
  options.clock = platform::FrameClock::Mode::kReal;
  options.log_to_stderr = false;
  platform::Engine engine(std::move(options));
  auto job = engine.mainThread().BeginJob();
  bool ran = false;
  engine.Step();  // does not wait for the job
  // Step has returned with the job still open, where the virtual clock would have waited without
  // end, as nothing else completes it.
  EXPECT_EQ(engine.mainThread().pendingJobs(), 1u);
  job.Complete([&] { ran = true; });
  engine.Step();
  EXPECT_TRUE(ran);
}

TEST(WorkerPool, NeverStartsMoreThreadsThanItsLimitAndFinishesQueuedWork) {
  // These live outside the pool's block, since queued tasks go on using them until the pool's
  // destructor is done.
  std::atomic<int> done{0}, running{0}, most{0};
  {
    platform::WorkerPool pool(2);
    for (int i = 0; i < 20; ++i)
      pool.Run([&] {
        int now = ++running;
        int seen = most.load();
        // Raises the peak to this task's count. When another thread changes it in between, the
        // exchange loads the new value into seen, and the loop ends once that is at least as high.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        std::this_thread::yield();
        --running;
        ++done;
      });
  }
  // The pool was destroyed at the end of the block, so its destructor must have run the tasks
  // still queued rather than dropped them.
  EXPECT_EQ(done, 20);
  EXPECT_LE(most, 2);
  EXPECT_GE(platform::UsableCpuCount(), 1);
}

// ---- the share sheet ------------------------------------------------------------

TEST(ShareSheet, HeadlessItSharesACopyMadeAtShareTimeAndRecordsTheRequest) {
  TestEngine engine;
  fs::path photo = engine.dataDir() / "CameraScreenshot.png";
  std::ofstream(photo) << "first";
  std::vector<std::pair<bool, std::string>> answers;
  auto& sheet = engine->media().shareSheet();
  EXPECT_EQ(sheet.mode(), platform::ShareSheet::Mode::kRecordOnly);
  sheet.Share(photo, [&](bool ok, const std::string& e) { answers.emplace_back(ok, e); });
  sheet.Share(engine.dataDir() / "missing.mp4", [&](bool ok, const std::string& e) { answers.emplace_back(ok, e); });
  // Even the missing file is not reported inside the call; both answers come with the next frame.
  EXPECT_TRUE(answers.empty());
  engine->Step();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].first);
  EXPECT_FALSE(answers[1].first);
  EXPECT_NE(answers[1].second, "");
  auto requests = sheet.TakeRequests();
  // The failed share leaves no request behind, so one entry remains from the two calls.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].type, "image/png");
  // The copy lies elsewhere but keeps the file name. Overwriting the photo below therefore leaves
  // the shared contents at "first".
  EXPECT_NE(requests[0].path, photo.string());
  EXPECT_EQ(fs::path(requests[0].path).filename(), "CameraScreenshot.png");
  std::ofstream(photo) << "a later photo";
  EXPECT_EQ(ReadAll(requests[0].path), "first");
  EXPECT_TRUE(sheet.TakeRequests().empty());
}

TEST(ShareSheet, OnTheDesktopTheCommandGetsThePathAsItsOneArgumentAndItsStatusCounts) {
  testing_support::TempDir dir;
  const fs::path script = dir.path() / "share.sh", seen = dir.path() / "seen";
  // The script writes its argument count and first argument, parted by a bar, and exits with 3 for
  // a path containing "fail".
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << seen.string()
                        << "'\ncase \"$1\" in *fail*) exit 3;; esac\n";
  ::chmod(script.c_str(), 0755);
  platform::Settings settings;
  settings.Set("share.command", script.string());
  TestEngine engine(settings);
  // The engine's own sheet only records when headless, so the test makes one that runs the
  // command.
  platform::ShareSheet sheet(*engine, engine->media().workers(), platform::ShareSheet::Mode::kSystem);
  // Spaces, a command substitution and quotes would split the name or run touch if the path went
  // through a shell unquoted.
  const fs::path odd = engine.dataDir() / "my photo $(touch pwned) 'q'.png";
  std::ofstream(odd) << "x";
  std::vector<std::pair<bool, std::string>> answers;
  sheet.Share(odd, [&](bool ok, const std::string& e) { answers.emplace_back(ok, e); });
  engine->Step();  // the virtual clock waits for the command's end
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].first) << answers[0].second;
  std::string got = ReadAll(seen);
  // The first two characters show that one argument arrived; the rest is the path, whose file name
  // must match to the last character.
  EXPECT_EQ(got.substr(0, 2), "1|");
  EXPECT_EQ(fs::path(got.substr(2)).filename(), odd.filename());
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
  EXPECT_FALSE(fs::exists(engine.dataDir() / "pwned"));

  const fs::path failing = engine.dataDir() / "fail.mp4";
  std::ofstream(failing) << "x";
  sheet.Share(failing, [&](bool ok, const std::string& e) { answers.emplace_back(ok, e); });
  engine->Step();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[1].first);
  EXPECT_NE(answers[1].second.find("status 3"), std::string::npos);

  engine->settings().Set("share.command", (dir.path() / "no-such-command").string());
  sheet.Share(failing, [&](bool ok, const std::string& e) { answers.emplace_back(ok, e); });
  engine->Step();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_FALSE(answers[2].first);
}

// ---- thumbnails and the player ---------------------------------------------------------

// Frame k carries k in eight black or white bands across the picture.
void PaintIndex(uint8_t* rgba, int width, int height, int index) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Bit 0 is the leftmost band, 90 pixels wide at 720. Index 5, binary 101, lights the first
      // and third bands.
      const bool on = (index >> (x * 8 / width)) & 1;
      uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
      // The two greys lie far from ReadIndex's threshold of 128, which leaves room for losses in
      // video coding.
      p[0] = p[1] = p[2] = on ? 235 : 20;
      p[3] = 255;
    }
}

int ReadIndex(const platform::Texture2D& picture) {
  int index = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (testing_support::ColourAt(picture, (bit + 0.5f) / 8, 0.5f).g > 128) index |= 1 << bit;
  return index;
}

std::string RecordIndexedClip(platform::Engine& engine, int frames) {
  std::string path;
  std::string error;
  auto recorder = platform::Mp4Recorder::Create(engine, {}, [&](const std::string& p) { path = p; }, error);
  EXPECT_TRUE(recorder) << error;
  for (int k = 0; k < frames; ++k) {
    // The size has to match what the recorder makes with default options, since the painting fills
    // the whole buffer.
    PaintIndex(recorder->AcquireFrame(), 720, 1280, k);
    recorder->CommitFrame(k / 30.0);
  }
  recorder->Dispose();
  // The callback fills the local path, so the step that delivers it must come before the return.
  engine.Step();
  return path;
}

TEST(Thumbnails, AVideosPictureAtATimeThePastTheEndAndFilesThatDoNotDecode) {
  TestEngine engine;
  const std::string three_seconds = RecordIndexedClip(*engine, 90);
  const std::string half_second = RecordIndexedClip(*engine, 15);
  const fs::path junk = engine.dataDir() / "junk.mp4", cut = engine.dataDir() / "cut.mp4",
                 playlist = engine.dataDir() / "list.mp4";
  std::ofstream(junk) << std::string(5000, '\x17') << "moov";
  std::string whole = ReadAll(three_seconds);
  std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 3);
  // A playlist naming another file must not be followed.
  std::ofstream(playlist) << "#EXTM3U\n#EXTINF:1,\n" << three_seconds << "\n";

  // Clips run at 30 frames per second, so 1.02 seconds is 30.6 and shows frame 30. The short clip
  // has frames 0 to 14, so one second falls back to 14.
  struct Case {
    const char* name;
    std::string file;
    double at;
    int index;  // -1: no picture
  } cases[] = {
      {"at one second: frame 30", three_seconds, 1.0, 30},
      {"at the start", three_seconds, 0.0, 0},
      {"between frames: the one shown", three_seconds, 1.02, 30},
      {"past the end of a short clip: its last frame", half_second, 1.0, 14},
      {"junk", junk.string(), 1.0, -1},
      {"a playlist", playlist.string(), 1.0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = platform::VideoThumbnailNow(c.file, c.at, {});
    if (c.index < 0) {
      EXPECT_FALSE(t.picture);
      EXPECT_NE(t.error, "");
      continue;
    }
    ASSERT_TRUE(t.picture) << t.error;
    EXPECT_EQ(ReadIndex(*t.picture), c.index);
  }
  // A cut file decodes what it has, or reports why; it never hangs.
  auto t = platform::VideoThumbnailNow(cut, 1.0, {});
  EXPECT_TRUE(t.picture || !t.error.empty());

  // Scaled: kept whole within a box, or cropped to fill it.
  auto contain = platform::VideoThumbnailNow(three_seconds, 1.0, {180, 180, platform::ThumbnailFit::kContain});
  ASSERT_TRUE(contain.picture);
  // The height limits: 1280 shrinks to 180, and 720 * 180 / 1280 is 101.25, kept as 101.
  EXPECT_EQ(contain.picture->width(), 101);
  EXPECT_EQ(contain.picture->height(), 180);
  EXPECT_EQ(ReadIndex(*contain.picture), 30);
  EXPECT_NEAR(contain.duration, 3.0, 0.05);
  auto cover = platform::VideoThumbnailNow(three_seconds, 1.0, {240, 240, platform::ThumbnailFit::kCover});
  ASSERT_TRUE(cover.picture);
  // To cover the box the width shrinks to 240, which makes the height about 427, and the surplus
  // is cropped.
  EXPECT_EQ(cover.picture->width(), 240);
  EXPECT_EQ(cover.picture->height(), 240);

  // Through the worker: the answer comes in the next frame.
  std::vector<platform::Thumbnail> got;
  platform::MakeVideoThumbnail(*engine, three_seconds, 1.0, {}, [&](const platform::Thumbnail& x) { got.push_back(x); });
  platform::MakeVideoThumbnail(*engine, junk, 1.0, {}, [&](const platform::Thumbnail& x) { got.push_back(x); });
  engine->Step();
  // One step brings both answers, in the order asked: the clip first, then the junk.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].picture);
  EXPECT_FALSE(got[1].picture);
}

TEST(VideoPlayer, PlaysEachPictureInTurnOnTheClockPausesAndStopsAtTheEnd) {
  TestEngine engine;
  const std::string clip = RecordIndexedClip(*engine, 30);
  platform::VideoPlayer player(*engine, clip);
  engine->Step();
  ASSERT_TRUE(player.picture()) << player.error();
  EXPECT_EQ(ReadIndex(*player.picture()), 0);
  EXPECT_NEAR(player.duration(), 1.0, 0.05);
  player.Play();
  std::vector<int> seen;
  for (int frame = 0; frame < 30; ++frame) {  // half a second at 60 frames per second
    engine->Step();
    player.Advance(1 / 60.0);
    // Notes a picture only when it changes, because at 60 steps per second each of the 30 pictures
    // stays for about two steps.
    if (seen.empty() || seen.back() != ReadIndex(*player.picture())) seen.push_back(ReadIndex(*player.picture()));
  }
  EXPECT_GE(seen.size(), 14u);
  EXPECT_LE(seen.back(), 16);
  // Each picture follows the one before, so none was skipped or shown out of turn.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] + 1);
  player.Pause();
  const int paused_at = ReadIndex(*player.picture());
  // Twenty steps are a third of a second, about ten pictures if the player were still running.
  for (int frame = 0; frame < 20; ++frame) {
    engine->Step();
    player.Advance(1 / 60.0);
  }
  EXPECT_EQ(ReadIndex(*player.picture()), paused_at);
  player.Play();
  // About half a second is left and 80 steps allow 1.33 seconds. The bound keeps a player that
  // never stops from hanging the test.
  for (int frame = 0; frame < 80 && player.playing(); ++frame) {
    engine->Step();
    player.Advance(1 / 60.0);
  }
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(ReadIndex(*player.picture()), 29);

  platform::VideoPlayer broken(*engine, engine.dataDir() / "none.mp4");
  // Opening a missing file does not fail in the constructor; the failure is looked for after a
  // step.
  engine->Step();
  EXPECT_TRUE(broken.failed());
  EXPECT_FALSE(broken.picture());
}

}  // namespace
