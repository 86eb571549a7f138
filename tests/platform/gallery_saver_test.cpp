// The gallery saver: which number a save claims, what it refuses, saves
// racing from threads and from two processes, a save killed part-way, and
// where the pictures folder is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>

#include "media_support.h"
#include "platform/media/gallery_saver.h"
#include "platform/media/media_services.h"
#include "platform/media/pictures_folder.h"
#include "test_support.h"

namespace fs = std::filesystem;
using platform::GallerySaver;
using testing_support::FilesIn;
using testing_support::TempDir;

namespace {

// Exercises the gallery saver on real files in a temporary folder: a save copies the source under
// a hidden name and shows it under the first free number once it is whole. Several tests call
// SaveNow directly; one goes through the engine, whose answers arrive in Step. CAPTURE_HELPER
// children save at the same time from other processes or stop half-way. The last tests cover how
// the pictures folder is chosen, with file text and environment supplied by the test. ReadAll
// returns a file's bytes for comparing.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class GallerySaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = dir.path() / "CameraScreenshot.png";
    // A copy that ended early would differ from these 300000 bytes in length.
    std::ofstream(source, std::ios::binary) << std::string(300000, 'p');
    // Only named here, not created: a save has to make the folder itself, and a refused one must
    // leave it empty or absent.
    album = dir.path() / "Pictures" / "Sculptora";
  }
  TempDir dir;
  fs::path source, album;
};

TEST_F(GallerySaverTest, ASaveClaimsTheSmallestFreeNumber) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // files already in the album ("dir:" makes a folder)
    std::string saved;
  } cases[] = {
      {"empty album", {}, "Photo1.png"},
      {"one photo", {"Photo1.png"}, "Photo2.png"},
      {"a gap", {"Photo1.png", "Photo3.png"}, "Photo2.png"},
      {"only a later one", {"Photo2.png"}, "Photo1.png"},
      {"another pattern's file", {"video1.mp4"}, "Photo1.png"},
      {"a folder in the way", {"dir:Photo1.png"}, "Photo2.png"},
      {"a hidden file", {".Photo1.png"}, "Photo1.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty album, as a leftover Photo1.png would shift the numbers of
    // the next one.
    fs::remove_all(album);
    fs::create_directories(album);
    for (const std::string& f : c.before) {
      // The four characters of dir: are cut off, so dir:Photo1.png makes a folder named Photo1.png
      // that occupies the number without being a file.
      if (f.rfind("dir:", 0) == 0) fs::create_directory(album / f.substr(4));
      else std::ofstream(album / f) << "old";
    }
    auto r = GallerySaver::SaveNow(source, album, "Photo{0}.png");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.saved.filename().string(), c.saved);
    EXPECT_EQ(ReadAll(r.saved), ReadAll(source));
    for (const std::string& f : c.before) {
      if (f.rfind("dir:", 0) == 0) continue;
      EXPECT_EQ(ReadAll(album / f), "old") << "nothing is overwritten";
    }
    for (const std::string& f : FilesIn(album, true)) EXPECT_FALSE(f.starts_with(".saving-")) << "no temporary left";
  }
}

TEST_F(GallerySaverTest, PatternsThatLeaveTheAlbumAndSourcesThatAreNotFilesAreRefused) {
  // In turn: no place for the number, a way out of the album, a subfolder, a hidden name, two
  // places for the number, and nothing.
  for (const char* pattern : {"Photo.png", "../Photo{0}.png", "a/b{0}.png", ".Photo{0}.png", "{0}{0}.png", ""}) {
    SCOPED_TRACE(pattern);
    auto r = GallerySaver::SaveNow(source, album, pattern);
    EXPECT_NE(r.error, "");
  }
  fs::create_directories(dir.path() / "folder");
  // Opening a pipe for reading blocks until a writer comes, and none does here, so a plain open of
  // the source would hang the test.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  for (const char* name : {"folder", "pipe", "missing.png"}) {
    SCOPED_TRACE(name);
    auto r = GallerySaver::SaveNow(dir.path() / name, album, "Photo{0}.png");  // a pipe must not hang it
    EXPECT_NE(r.error, "");
  }
  // The listing includes hidden names, so a temporary left by a refused save would be seen too.
  EXPECT_TRUE(FilesIn(album, true).empty());
}

TEST_F(GallerySaverTest, SavesRacingFromThreadsAndFromTwoProcessesGetDistinctCompleteFiles) {
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      auto r = GallerySaver::SaveNow(source, album, "Photo{0}.png");
      std::lock_guard lock(mutex);
      // A failed save puts its error in the list, so the same error twice would bring the set
      // below 8.
      names.push_back(r.error.empty() ? r.saved.filename().string() : r.error);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 8u);

  const fs::path second = dir.path() / "Pictures" / "Other";
  // Two processes share no mutex, so distinct names depend on how a number is claimed in the file
  // system. Each is asked for 4 saves, which gives the 8 files expected below.
  testing_support::ChildProcess a({CAPTURE_HELPER, "race-save", source.string(), second.string(), "4"});
  testing_support::ChildProcess b({CAPTURE_HELPER, "race-save", source.string(), second.string(), "4"});
  ASSERT_TRUE(a.started() && b.started());
  // Reads until the pipe reports its end, so it also waits for the child to finish its output.
  auto read_lines = [](int fd) {
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
  };
  std::string out = read_lines(a.output()) + read_lines(b.output());
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  auto files = FilesIn(second);
  EXPECT_EQ(files.size(), 8u);
  for (const auto& f : files) EXPECT_EQ(ReadAll(second / f), ReadAll(source)) << f;
}

TEST_F(GallerySaverTest, ASaveKilledPartWayLeavesOnlyAHiddenTemporaryThatTheNextStartRemoves) {
  testing_support::ChildProcess child({CAPTURE_HELPER, "hold-save", source.string(), album.string()});
  char line[16] = {0};
  // Blocks until the child reports that it is in the middle of copying, which spares a sleep. One
  // byte less than the array is read so that line keeps its terminating zero.
  ASSERT_GT(::read(child.output(), line, sizeof line - 1), 0);
  ASSERT_STREQ(line, "copying\n");
  // While the writer lives its temporary is not taken.
  EXPECT_EQ(GallerySaver::RemoveUnfinishedIn(album), 0);
  child.Kill();
  EXPECT_TRUE(FilesIn(album).empty()) << "nothing under a final name";
  ASSERT_EQ(FilesIn(album, true).size(), 1u);
  // The count goes from 0 to 1 only because the writer is dead; the same hidden file was left
  // alone above.
  EXPECT_EQ(GallerySaver::RemoveUnfinishedIn(album), 1);
  EXPECT_TRUE(FilesIn(album, true).empty());
}

TEST_F(GallerySaverTest, TheSaverWorksOnAWorkerAndAnswersInTheNextFrame) {
  platform::Settings settings;
  settings.Set("gallery.pictures_dir", (dir.path() / "Pictures").string());
  testing_support::TestEngine engine(settings);
  std::vector<platform::GallerySaveResult> results;
  for (int i = 0; i < 2; ++i)
    engine->media().gallery().Save(source, "Sculptora", "Photo{0}.png", platform::MediaKind::kImage,
                                   [&](const platform::GallerySaveResult& r) { results.push_back(r); });
  engine->media().gallery().Save(source, "../Elsewhere", "Photo{0}.png", platform::MediaKind::kImage,
                                 [&](const platform::GallerySaveResult& r) { results.push_back(r); });
  // Save must not call back from inside the call, even for the folder name it refuses.
  EXPECT_TRUE(results.empty());
  engine->Step();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(FilesIn(album), (std::vector<std::string>{"Photo1.png", "Photo2.png"}));
  // In the order asked, whichever worker finished first.
  EXPECT_EQ(results[0].saved.filename(), "Photo1.png");
  EXPECT_EQ(results[1].saved.filename(), "Photo2.png");
  EXPECT_NE(results[2].error.find("not a plain folder name"), std::string::npos);
}

TEST(PicturesFolder, UserDirsAreReadAsDataAndOnlyHomeOrAbsolutePathsCount) {
  const fs::path home = "/home/someone";
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"home relative", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/someone/Bilder"},
      {"absolute", "XDG_PICTURES_DIR=\"/data/pictures\"\n", "/data/pictures"},
      {"relative", "XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt},
      {"another variable", "XDG_PICTURES_DIR=\"$USER/x\"\n", std::nullopt},
      {"no quotes", "XDG_PICTURES_DIR=$HOME/Bilder\n", std::nullopt},
      {"open quote", "XDG_PICTURES_DIR=\"$HOME/Bilder\n", std::nullopt},
      {"trailing text", "XDG_PICTURES_DIR=\"$HOME/a\" rm -rf /\n", std::nullopt},
      {"a command is only text", "XDG_PICTURES_DIR=\"$HOME/$(touch x)\"\n", "/home/someone/$(touch x)"},
      {"HOMEX is not home", "XDG_PICTURES_DIR=\"$HOMEX/a\"\n", std::nullopt},
      {"missing", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
      {"comments and a later line win", "# XDG_PICTURES_DIR=\"/no\"\nXDG_PICTURES_DIR=\"/first\"\nXDG_PICTURES_DIR=\"/second\"\n", "/second"},
      {"escaped quote", "XDG_PICTURES_DIR=\"$HOME/my \\\"pics\\\"\"\n", "/home/someone/my \"pics\""},
      {"binary junk", "\xff\xfe\x00XDG_PICTURES_DIR\x01=\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is parsed, not run by a shell: $HOME counts only as a whole name, so $HOMEX is
    // refused, and a $(touch x) stays as written.
    auto found = platform::ParseUserDirsPictures(c.text, home);
    if (c.expected) {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->string(), *c.expected);
    } else {
      EXPECT_FALSE(found) << found->string();
    }
  }
}

TEST(PicturesFolder, TheSettingThenUserDirsThenTheDefault) {
  TempDir dir;
  fs::path home = dir.path() / "home", config = dir.path() / "config";
  fs::create_directories(home / ".config");
  fs::create_directories(config);
  std::map<std::string, std::string> env = {{"HOME", home.string()}};
  // Serves variables from env by reference, so the test leaves the real environment alone and
  // entries added later are seen by the next call.
  auto lookup = [&env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  platform::Settings none;
  EXPECT_EQ(platform::ChoosePicturesFolder(none, lookup).folder, home / "Pictures");
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  EXPECT_EQ(platform::ChoosePicturesFolder(none, lookup).folder, home / "Fotos");
  // XDG_CONFIG_HOME wins over ~/.config.
  env["XDG_CONFIG_HOME"] = config.string();
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"/srv/pictures\"\n";
  EXPECT_EQ(platform::ChoosePicturesFolder(none, lookup).folder, "/srv/pictures");
  // A rejected entry in the XDG_CONFIG_HOME file leads to the default and not back to ~/.config,
  // where Fotos still stands.
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=relative\n";
  EXPECT_EQ(platform::ChoosePicturesFolder(none, lookup).folder, home / "Pictures");
  platform::Settings set;
  set.Set("gallery.pictures_dir", "/mnt/album-place");
  EXPECT_EQ(platform::ChoosePicturesFolder(set, lookup).folder, "/mnt/album-place");
  // A relative setting is passed over with a warning. The user-dirs file is still the rejected
  // one, so the default comes out.
  set.Set("gallery.pictures_dir", "not/absolute");
  auto choice = platform::ChoosePicturesFolder(set, lookup);
  EXPECT_EQ(choice.folder, home / "Pictures");
  EXPECT_NE(choice.warning, "");
}

}  // namespace
