// The sculptora executable as a user runs it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app_options.h"
#include "test_support.h"

namespace {

struct ProcessRun {
  int status;
  std::string output;
};

ProcessRun RunApp(const std::string& args, bool with_log = true) {
  std::string command =
      std::string(SCULPTORA_EXECUTABLE) + " " + args + (with_log ? " 2>&1" : " 2>/dev/null");
  ProcessRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.output.append(buf.data(), n);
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
    std::ofstream out(script);
    out << R"({"cmd":"wait","seconds":2})" << "\n"
        << R"({"cmd":"dump"})" << "\n"
        << R"({"cmd":"key","key":"back"})" << "\n"
        << R"({"cmd":"frames","count":2})" << "\n"
        << R"({"cmd":"dump"})" << "\n";  // not read: Back in the menu quits
  }
  ProcessRun run = RunApp(
      "--headless --data-dir " + (dir.path() / "data").string() + " --drive " + script, false);
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> lines;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << run.output;
  EXPECT_EQ(lines[0], R"({"ok":true,"time":2.0,"scene":"Menu"})");
  EXPECT_NE(lines[1].find(R"("scene":"Menu")"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("name":"LoadingCanvas","persistent":true)"), std::string::npos);
  EXPECT_EQ(lines[2], R"({"ok":true})");
}

TEST(CommandLine, BadArgumentsAreRefusedWithTheUsage) {
  for (const char* args : {"--bogus", "--run-for", "--run-for soon", "--set novalue",
                           "--settings /nonexistent/settings.json"}) {
    ProcessRun run = RunApp(args);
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
  EXPECT_EQ(options->assignments, (std::vector<std::string>{"device.model=iPhone10,3", "a=b=c"}));
}

}  // namespace
