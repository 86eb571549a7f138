// A recording in another process that is killed, or whose file hits the
// file-size limit: nothing that looks like a finished video is left, the
// user is told, and the next start clears what is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "media_support.h"
#include "platform/media/media_services.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::FilesIn;

namespace {

// Blocks until the child has written a whole line, which is how a test waits for the child to
// reach a known point. If the child ends first, the read stops at end of file and the result is
// whatever came before, perhaps an empty string.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

// Every file under the recordings folder, by name relative to it.
std::vector<std::string> RecordingFiles(const fs::path& data) {
  std::vector<std::string> out;
  std::error_code ec;
  // With an error code in place of exceptions, a folder that does not exist gives an empty list.
  // The test after the clean-up depends on that.
  for (fs::recursive_directory_iterator it(data / "cache" / "recordings", ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) out.push_back(it->path().filename().string());
  // Directory order is unspecified, and the tests compare whole lists.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RecorderProcess, AKilledRecordingLeavesNoFinishedVideoAndTheNextStartClearsIt) {
  testing_support::TempDir dir;
  const fs::path data = dir.path() / "data";
  {
    testing_support::ChildProcess child({CAPTURE_HELPER, "kill-recording", data.string()});
    // The child prints this after committing 30 frames, so the kill lands in a recording that has
    // begun.
    ASSERT_EQ(ReadLine(child.output()), "recording");
    child.Kill();
  }
  auto files = RecordingFiles(data);
  // The unfinished video has a hidden name ending in .part, so it cannot be taken for a finished
  // one.
  ASSERT_EQ(files, (std::vector<std::string>{".lock", ".video-1.mp4.part"}));
  // The next start of the app.
  platform::EngineOptions options;
  options.data_dir = data;
  options.log_to_stderr = false;
  platform::Engine engine(std::move(options));
  EXPECT_EQ(engine.media().RemoveEarlierRuns(), 1);
  EXPECT_TRUE(RecordingFiles(data).empty());
}

TEST(RecorderProcess, AWriteFailureMidRecordingGivesAnEmptyPathANoticeAndNoFile) {
  testing_support::TempDir dir;
  const fs::path data = dir.path() / "data", pictures = dir.path() / "Pictures";
  testing_support::ChildProcess child({CAPTURE_HELPER, "fsize-recording", data.string(), pictures.string(), "100000"});
  // Exceptions are off: an empty or broken line gives a discarded value, which the next check
  // reports.
  auto out = nlohmann::json::parse(ReadLine(child.output()), nullptr, false);
  ASSERT_FALSE(out.is_discarded());
  EXPECT_TRUE(out["started"].get<bool>());
  // Nothing follows the prefix, which means the path handed over was empty.
  EXPECT_EQ(out["stop"], "stop: ") << out.dump();
  EXPECT_EQ(out["notice"], "The video could not be recorded");
  EXPECT_TRUE(out["noticeShown"].get<bool>());
  bool reason_logged = false;
  // The helper ignores SIGXFSZ, so a write past the limit fails with EFBIG, whose system text is
  // "File too large".
  for (const auto& e : out["errors"]) reason_logged |= e.get<std::string>().find("cannot write the video file: File too large") != std::string::npos;
  EXPECT_TRUE(reason_logged) << out.dump();
  EXPECT_EQ(RecordingFiles(data), std::vector<std::string>{".lock"});
  EXPECT_TRUE(FilesIn(pictures / "Sculptora", true).empty());
}

// The helper clears the notice text between the photo and the video, so the second notice cannot
// be left over from the first.
TEST(RecorderProcess, WithoutGlAPhotoAndAVideoFailCleanlyAndSaySo) {
  testing_support::TempDir dir;
  testing_support::ChildProcess child({CAPTURE_HELPER, "no-gl", (dir.path() / "data").string()});
  auto out = nlohmann::json::parse(ReadLine(child.output()), nullptr, false);
  ASSERT_FALSE(out.is_discarded());
  EXPECT_EQ(out["photoNotice"], "The photo could not be saved");
  EXPECT_FALSE(out["panel"].get<bool>());
  EXPECT_FALSE(out["recording"].get<bool>());
  EXPECT_EQ(out["videoNotice"], "The video could not be recorded");
  // Taking a photo disables the canvas, so a failed one has to enable it again or the user would
  // lose the controls.
  EXPECT_TRUE(out["canvasEnabled"].get<bool>());
}

}  // namespace
