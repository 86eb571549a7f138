// The data folders and the deployment settings.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/device.h"
#include "platform/core/files.h"
#include "platform/core/settings.h"
#include "test_support.h"

using platform::DataFolder;
using platform::Settings;

// Works in temporary folders and checks that DataFolder refuses paths that leave its root, and
// that Settings turns a JSON file and key=value assignments into one flat table of text. Device
// identity is then read from such settings. LoadFile reports failure through its result, so a
// false result means the file was taken. Later assignments replace what the file set.
TEST(DataFolder, WritesReadsListsAndDeletesInsideItself) {
  testing_support::TempDir dir;
  DataFolder data(dir.path() / "data");
  EXPECT_TRUE(data.WriteAllText("CharacterRecipes/Human.txt", "recipe"));
  EXPECT_TRUE(data.WriteAllText("CharacterRecipes/Robot.txt", "r"));
  EXPECT_TRUE(data.WriteAllText("CharacterRecipes/notes.md", "n"));
  EXPECT_TRUE(data.Exists("CharacterRecipes/Human.txt"));
  EXPECT_TRUE(data.DirectoryExists("CharacterRecipes"));
  // Listed paths start at the data folder, not at the listed one, so they can go straight back
  // into ReadAllBytes or Delete.
  EXPECT_EQ(data.List("CharacterRecipes", "*.txt"),
            (std::vector<std::string>{"CharacterRecipes/Human.txt", "CharacterRecipes/Robot.txt"}));
  auto bytes = data.ReadAllBytes("CharacterRecipes/Human.txt");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "recipe");
  EXPECT_TRUE(data.WriteAllText("CharacterRecipes/Human.txt", "new"));
  // The new text is shorter than the old one, 3 bytes against 6, so a write that did not truncate
  // would show here.
  EXPECT_EQ(data.ReadAllBytes("CharacterRecipes/Human.txt")->size(), 3u);
  EXPECT_TRUE(data.Delete("CharacterRecipes/Human.txt"));
  EXPECT_FALSE(data.Exists("CharacterRecipes/Human.txt"));
  // No temporary files are left behind.
  EXPECT_EQ(data.List("CharacterRecipes", "*tmp*").size(), 0u);
}

TEST(DataFolder, PathsThatLeaveTheFolderAreRefused) {
  testing_support::TempDir dir;
  DataFolder data(dir.path() / "data");
  // a/../../b begins inside but ends one level above the root: one step down, two up. The empty
  // path names no file at all.
  for (const char* bad : {"../outside.txt", "/etc/passwd", "a/../../b", ""}) {
    EXPECT_FALSE(data.WriteAllText(bad, "x")) << bad;
    EXPECT_FALSE(data.ReadAllBytes(bad)) << bad;
    EXPECT_FALSE(data.Delete(bad)) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside.txt"));
  // Dots alone are no reason to refuse: this path resolves to a/c.txt, which stays inside.
  EXPECT_TRUE(data.WriteAllText("a/./b/../c.txt", "fine"));
  EXPECT_TRUE(data.Exists("a/c.txt"));
}

TEST(DataFolder, WildcardPatterns) {
  EXPECT_TRUE(platform::MatchesPattern("Robot.txt", "*.txt"));
  EXPECT_TRUE(platform::MatchesPattern("a.txt", "?.txt"));
  EXPECT_FALSE(platform::MatchesPattern("ab.txt", "?.txt"));
  EXPECT_TRUE(platform::MatchesPattern("anything", "*"));
  EXPECT_FALSE(platform::MatchesPattern("Robot.txt.bak", "*.txt"));
}

TEST(Settings, AFileIsReadAndTheCommandLineOverridesIt) {
  testing_support::TempDir dir;
  // The stream is a temporary, so the file is flushed and closed at the semicolon, before LoadFile
  // opens it.
  std::ofstream(dir.path() / "s.json")
      << R"({"shop.base_url": "http://127.0.0.1:8080", "devices.port": 8088, "flag": true})";
  Settings settings;
  EXPECT_FALSE(settings.LoadFile(dir.path() / "s.json"));
  EXPECT_EQ(settings.Get("shop.base_url"), "http://127.0.0.1:8080");
  EXPECT_EQ(settings.GetInt("devices.port", 0), 8088);
  EXPECT_EQ(settings.Get("flag"), "true");
  EXPECT_TRUE(settings.SetFromAssignment("shop.base_url=https://shop.example"));
  EXPECT_EQ(settings.Get("shop.base_url"), "https://shop.example");
  EXPECT_TRUE(settings.SetFromAssignment("empty="));
  // A key set to nothing counts as set, so the fallback is not used.
  EXPECT_EQ(settings.Get("empty", "fallback"), "");
  EXPECT_FALSE(settings.SetFromAssignment("=value"));
  EXPECT_FALSE(settings.SetFromAssignment("novalue"));
  // Text that is no number gives the caller's default.
  EXPECT_EQ(settings.GetInt("shop.base_url", -1), -1);
}

TEST(Settings, MalformedFilesAreReportedNotTaken) {
  testing_support::TempDir dir;
  // One text cut off, one whose top level is no object, and one with an object as a value, which a
  // flat table cannot hold.
  const std::pair<const char*, const char*> cases[] = {
      {"broken.json", "{\"a\": "},
      {"array.json", "[1, 2]"},
      {"nested.json", "{\"a\": {\"b\": 1}}"},
  };
  for (const auto& [name, text] : cases) {
    std::ofstream(dir.path() / name) << text;
    Settings settings;
    EXPECT_TRUE(settings.LoadFile(dir.path() / name)) << name;
  }
  Settings settings;
  EXPECT_TRUE(settings.LoadFile(dir.path() / "missing.json"));
}

TEST(SystemInfo, DeviceIdentityComesFromTheSettings) {
  Settings settings;
  settings.Set("device.platform", "Android");
  settings.Set("device.model", "samsung SM-G950F");
  settings.Set("app.data_path", "/data/app/base.apk/main.obb");
  auto info = platform::SystemInfo::FromSettings(settings, "/p", "/s");
  EXPECT_EQ(info.platform, platform::PlatformKind::kAndroid);
  EXPECT_EQ(info.deviceModel, "samsung SM-G950F");
  EXPECT_EQ(info.dataPath, "/data/app/base.apk/main.obb");
  EXPECT_EQ(platform::SystemInfo::FromSettings({}, "/p", "/s").platform,
            platform::PlatformKind::kLinux);
}
