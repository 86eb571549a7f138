// The sculptora executable as a user runs it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app_options.h"
#include "platform/core/files.h"
#include "platform/formats/image_codec.h"
#include "platform/resource/texture.h"
#include "test_support.h"

namespace {

// status is the raw value from pclose, not the exit code: 0 means a normal exit with code 0,
// another value needs WIFEXITED and WEXITSTATUS, and -1 stays when the pipe could not be opened.
struct ProcessRun {
  int status;
  std::string output;
};

// Runs the app through the shell, which splits args into words, so a path in it must hold no
// spaces. with_log mixes stderr into the output; without it stderr is dropped and the output is
// the app's stdout alone.
ProcessRun RunApp(const std::string& args, bool with_log = true) {
  std::string command =
      std::string(SCULPTORA_EXECUTABLE) + " " + args + (with_log ? " 2>&1" : " 2>/dev/null");
  ProcessRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.output.append(buf.data(), n);
  // The loop above has read to end of file, so the app cannot be stuck on a full pipe when pclose
  // waits for it to end.
  run.status = pclose(pipe);
  return run;
}

TEST(CommandLine, AHeadlessColdStartEndsInTheMenu) {
  testing_support::TempDir dir;
  ProcessRun run = RunApp("--headless --run-for 3 --data-dir " + (dir.path() / "data").string());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Sculptora starting"), std::string::npos) << run.output;
  auto menu = run.output.find("Scene \"Menu\" loaded");
  EXPECT_NE(menu, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("stopping in scene \"Menu\""), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "preferences.db"));
}

TEST(CommandLine, TheDriverRunsTheAppFromJsonLines) {
  testing_support::TempDir dir;
  std::string script = (dir.path() / "script.jsonl").string();
  {
    // The inner block closes the file, so the whole script is written out before the app starts
    // reading it.
    std::ofstream out(script);
    out << R"({"cmd":"wait","seconds":2})" << "\n"
        << R"({"cmd":"dump"})" << "\n"
        << R"({"cmd":"key","key":"back"})" << "\n"
        << R"({"cmd":"frames","count":2})" << "\n"
        << R"({"cmd":"dump"})" << "\n";  // not read: Back in the menu quits
  }
  // With stderr dropped, the output is one answer line for each command read, which makes an exact
  // line count possible.
  ProcessRun run = RunApp(
      "--headless --data-dir " + (dir.path() / "data").string() + " --drive " + script, false);
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> lines;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Five commands but four answers, for wait, dump, key and frames, as the closing dump is not
  // read. The test stops here on another count, since the lines are indexed below.
  ASSERT_EQ(lines.size(), 4u) << run.output;
  EXPECT_EQ(lines[0], R"({"ok":true,"time":2.0,"scene":"Menu"})");
  EXPECT_NE(lines[1].find(R"("scene":"Menu")"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("name":"LoadingCanvas","persistent":true)"), std::string::npos);
  EXPECT_EQ(lines[2], R"({"ok":true})");
}

TEST(CommandLine, TheDriverAnswersWhatTheGameServicesHold) {
  testing_support::TempDir dir;
  std::string script = (dir.path() / "script.jsonl").string();
  std::ofstream(script) << R"({"cmd":"gameservices"})"
                        << "\n";
  ProcessRun run = RunApp(
      "--headless --data-dir " + (dir.path() / "data").string() + " --drive " + script, false);
  EXPECT_EQ(run.status, 0);
  // The shipped catalogue's achievements, none reached, no screen shown.
  EXPECT_NE(
      run.output.find(R"({"ok":true,"signedIn":false,"achievements":{"sculptora.points_10":0.0,)"),
      std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(R"("screen":null})"), std::string::npos) << run.output;
}

// With a display (Xvfb in CI) the app opens its window; without one it
// renders off-screen. Either way the picture is the menu as it is drawn.
TEST(CommandLine, AScreenshotShowsTheMenusUi) {
  testing_support::TempDir dir;
  const bool windowed = std::getenv("DISPLAY") != nullptr;
  std::string shot = (dir.path() / "shot.png").string();
  ProcessRun run = RunApp(std::string(windowed ? "" : "--headless ") + "--screenshot " + shot +
                          " --after 3 --set log.console=true --data-dir " +
                          (dir.path() / "data").string());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("stopping in scene \"Menu\""), std::string::npos) << run.output;
  auto bytes = platform::ReadFileBytes(shot);
  ASSERT_TRUE(bytes) << run.output;
  auto picture = platform::DecodeImage(*bytes).texture;
  ASSERT_TRUE(picture);
  const int w = picture->width(), h = picture->height();
  // Both sizes are 9:16, so one set of points can be scaled to either picture.
  EXPECT_EQ(std::make_pair(w, h), windowed ? std::make_pair(540, 960) : std::make_pair(1080, 1920));
  // Four bytes a pixel, row after row from the top: with w at 540, pixel (1, 2) starts at byte (2
  // * 540 + 1) * 4 = 4324.
  auto pixel = [&](int x, int y) { return &picture->pixels()[(static_cast<size_t>(y) * w + x) * 4]; };
  // Takes a point of the 1080x1920 picture and scales it to the real one: in a 540x960 window
  // (1076, 4) becomes (538, 2).
  auto at = [&](int x_1080, int y_1920) { return pixel(x_1080 * w / 1080, y_1920 * h / 1920); };
  // The top bar: a dark blue, not the clear colour or a blank sprite.
  const uint8_t* corner = at(1076, 4);
  EXPECT_LT(corner[0], 40);
  EXPECT_GT(corner[2], corner[0]);
  // The title's white letters in the bar, right of the logo at its middle.
  int white = 0, left = w, right = 0;
  for (int y = 40 * h / 1920; y < 112 * h / 1920; ++y)
    for (int x = 410 * w / 1080; x < 820 * w / 1080; ++x)
      if (const uint8_t* p = pixel(x, y); p[0] > 200 && p[1] > 200 && p[2] > 200) {
        ++white;
        left = std::min(left, x), right = std::max(right, x);
      }
  // The count to beat grows with the picture: 518 pixels at 1080x1920, 129 at 540x960. It also
  // guards the next check: with no white pixel, left and right keep w and 0, whose middle of 0.5 w
  // would pass there.
  EXPECT_GT(white, w * h / 4000) << "no title";
  EXPECT_NEAR((left + right) / 2.0, w * 0.51, w / 20.0);
  // No shop runs here: the sign-in's failure message offers its coral Retry.
  const uint8_t* retry = at(290, 498);
  EXPECT_GT(retry[0], 180) << int(retry[0]) << "," << int(retry[1]) << "," << int(retry[2]);
  EXPECT_LT(retry[2], 120);
  // The console's toggle, asked for: a blue button in the top-left corner.
  const uint8_t* toggle = pixel(w * 2 / 100, h * 95 / 1000);
  EXPECT_GT(toggle[2], 120) << int(toggle[0]) << "," << int(toggle[1]) << "," << int(toggle[2]);
}

TEST(CommandLine, TheDriverTakesScreenshotsOffScreen) {
  testing_support::TempDir dir;
  std::string script = (dir.path() / "script.jsonl").string();
  std::string shot = (dir.path() / "driven.png").string();
  {
    std::ofstream out(script);
    out << R"({"cmd":"wait","seconds":2})" << "\n"
        << R"({"cmd":"screenshot","path":")" << shot << "\"}\n"
        << R"({"cmd":"screenshot","path":"/nonexistent/dir/x.png"})" << "\n";
  }
  ProcessRun run = RunApp(
      "--headless --data-dir " + (dir.path() / "data").string() + " --drive " + script, false);
  // The screenshot that cannot be written is reported in its own answer and leaves the exit status
  // at 0.
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find(R"({"ok":true,"path":")" + shot + "\"}"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(R"({"ok":false,"error":"cannot write /nonexistent/dir/x.png"})"),
            std::string::npos)
      << run.output;
  auto bytes = platform::ReadFileBytes(shot);
  ASSERT_TRUE(bytes);
  auto picture = platform::DecodeImage(*bytes).texture;
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 1080);
}

// Names, sizes and modification times of every file under `dir`.
std::vector<std::string> FolderState(const std::filesystem::path& dir) {
  std::vector<std::string> state;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::error_code ec;
    auto size = e.is_regular_file() ? e.file_size(ec) : 0;
    auto time = std::filesystem::last_write_time(e.path(), ec).time_since_epoch().count();
    state.push_back(e.path().string() + " " + std::to_string(size) + " " + std::to_string(time));
  }
  // The order of a directory walk is unspecified, so two states can be compared only once sorted.
  std::sort(state.begin(), state.end());
  return state;
}

TEST(CommandLine, ASecondRunOnTheSameDataFolderStopsAtOnceWithItsOwnStatus) {
  testing_support::TempDir dir;
  const std::string data = (dir.path() / "data").string();
  // The first run reads its commands from a pipe that stays open.
  const std::string commands = (dir.path() / "commands").string();
  ASSERT_EQ(mkfifo(commands.c_str(), 0600), 0);
  testing_support::ChildProcess first({"/bin/sh", "-c",
                                       std::string("exec ") + SCULPTORA_EXECUTABLE + " --headless --data-dir " +
                                           data + " --drive " + commands + " 2>/dev/null"});
  ASSERT_TRUE(first.started());
  // Opening a FIFO for writing blocks until some process opens it for reading, so by the next line
  // the first run has reached its command file.
  int to_first = open(commands.c_str(), O_WRONLY);
  ASSERT_GE(to_first, 0);
  auto send = [&](const std::string& line) {
    std::string with_end = line + "\n";
    return write(to_first, with_end.data(), with_end.size()) == static_cast<ssize_t>(with_end.size());
  };
  ASSERT_TRUE(send(R"({"cmd":"frames","count":2})"));
  std::string answer;
  // Reading byte by byte stops right after the first newline, so no later answer is swallowed; end
  // of file or an error ends the loop too.
  char c;
  while (answer.find('\n') == std::string::npos && read(first.output(), &c, 1) == 1) answer.push_back(c);
  ASSERT_NE(answer.find(R"("ok":true)"), std::string::npos) << answer;

  const auto before = FolderState(data);
  ASSERT_FALSE(before.empty());
  ProcessRun second = RunApp("--headless --run-for 1 --data-dir " + data);
  // WEXITSTATUS has a meaning only after a normal exit, so that is checked first.
  ASSERT_TRUE(WIFEXITED(second.status));
  EXPECT_EQ(WEXITSTATUS(second.status), sculptora::kExitDataFolderInUse) << second.output;
  EXPECT_NE(second.output.find("sculptora: the data folder " + data + " is in use by another run of the app"),
            std::string::npos)
      << second.output;
  EXPECT_EQ(second.output.find("Sculptora starting"), std::string::npos) << second.output;
  // Equal names, sizes and times show that the refused run left the files of the first one as they
  // were.
  EXPECT_EQ(FolderState(data), before);

  ASSERT_TRUE(send(R"({"cmd":"quit"})"));
  close(to_first);
  // Drops the first answer, so what is read from here to end of file must be the reply to quit
  // alone.
  answer.clear();
  while (read(first.output(), &c, 1) == 1) answer.push_back(c);
  EXPECT_EQ(answer, "{\"ok\":true}\n");
  // Once the first run has ended, the folder is free again.
  ProcessRun third = RunApp("--headless --run-for 1 --data-dir " + data);
  EXPECT_EQ(third.status, 0) << third.output;
}

TEST(CommandLine, BadArgumentsAreRefusedWithTheUsage) {
  // One option is unknown, three lack their value, one value is not a number, one assignment has
  // no = sign, one time is negative and one settings file does not exist.
  for (const char* args : {"--bogus", "--run-for", "--run-for soon", "--set novalue", "--after -1",
                           "--after", "--screenshot",
                           "--settings /nonexistent/settings.json"}) {
    ProcessRun run = RunApp(args);
    // A failed popen also leaves a status other than 0, so the message is needed to show that the
    // app itself refused.
    EXPECT_NE(run.status, 0) << args;
    EXPECT_NE(run.output.find("sculptora: "), std::string::npos) << args << run.output;
  }
}

TEST(CommandLine, OptionsParseIntoTheirFields) {
  std::string error;
  auto options = sculptora::ParseAppOptions(
      {"--headless", "--run-for", "2.5", "--data-dir", "/tmp/x", "--settings", "s.json", "--set",
       "device.model=iPhone10,3", "--set", "a=b=c"},
      error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->headless);
  EXPECT_DOUBLE_EQ(*options->run_for, 2.5);
  EXPECT_EQ(options->data_dir, "/tmp/x");
  EXPECT_EQ(*options->settings_file, "s.json");
  // Assignments are kept as unsplit text in the order given; a=b=c shows that a second = sign
  // stays in.
  EXPECT_EQ(options->assignments, (std::vector<std::string>{"device.model=iPhone10,3", "a=b=c"}));
}

}  // namespace
