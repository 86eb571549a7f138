// The AR entry: the wrapper scene copies the target database out of an
// expansion file when there is one, then opens the ground-plane scene for
// listed device models and the image-target scene for the others.
#include <gtest/gtest.h>

#include "account/supported_devices.h"
#include "ar/android_split_load_first_scene.h"
#include "ar/ar_test_support.h"
#include "shell/app_fixture.h"

namespace {

using testing_support::TestEngine;

// One row of the table: the fields up to source_complete set up the device, the install and the
// files, and scene, extracts and logs are what must come of it.
struct EntryCase {
  const char* what;
  const char* platform;
  const char* data_path;
  const char* model;
  const char* stored_list;  // null: nothing stored
  bool files_there;         // the persistent copy exists already
  bool replacefiles;
  bool source_complete;  // both files in the streaming assets
  const char* scene;
  bool extracts;  // the scene follows one second after the last write
  std::vector<const char*> logs;
};

platform::Settings EntrySettings(const EntryCase& c) {
  platform::Settings s;
  s.Set("device.platform", c.platform);
  s.Set("device.model", c.model);
  s.Set("app.data_path", c.data_path);
  s.Set("ar.feed", "scripted");
  return s;
}

// Both paths are used with the platform Android, so the data path alone tells an install with an
// expansion file from one without.
const char* kObb = "/storage/emulated/0/Android/obb/com.sculptora/main.12.com.sculptora.obb";
const char* kApk = "/data/app/com.sculptora-1/base.apk";

TEST(ArEntryTable, TheWrapperChoosesTheSceneAndCopiesTheDatabaseOnlyOutOfAnExpansionFile) {
  // Some neighbouring rows pin a single cause: the inputs of the first two differ only in the
  // stored list, of the next two only in the letter case of the model, and of the two with files
  // there only in replacefiles. In the last row the .dat source is missing, yet the .xml must
  // still be copied and the scene opened.
  const EntryCase cases[] = {
      {"a desktop on the list",
       "LinuxPlayer",
       "/opt/sculptora",
       "Desktop PC",
       R"({"list":["Desktop PC"]})",
       false,
       false,
       true,
       "ARScene_plane",
       false,
       {"PositionalDeviceTracker!=null = False", "Device=Desktop PC, isDeviceSupportPlane=True"}},
      {"a desktop off the list",
       "LinuxPlayer",
       "/opt/sculptora",
       "Desktop PC",
       nullptr,
       false,
       false,
       true,
       "ARScene",
       false,
       {"Device=Desktop PC, isDeviceSupportPlane=False"}},
      {"Android without an expansion file",
       "Android",
       kApk,
       "samsung SM-G950F",
       nullptr,
       false,
       false,
       true,
       "ARScene_plane",
       false,
       {"isDeviceSupportPlane=True"}},
      {"letter case counts",
       "Android",
       kApk,
       "SAMSUNG SM-G950F",
       nullptr,
       false,
       false,
       true,
       "ARScene",
       false,
       {"isDeviceSupportPlane=False"}},
      {"an unreadable stored list falls back to the built-in one",
       "Android",
       kApk,
       "Pixel3",
       "{\"list\": 7",
       false,
       false,
       true,
       "ARScene_plane",
       false,
       {"the built-in list is used"}},
      {"an expansion file, first run",
       "Android",
       kObb,
       "iPhone10,3",
       nullptr,
       false,
       false,
       true,
       "ARScene_plane",
       true,
       {"Extracting Quormel/Velcastrum.dat to Persistant Data",
        "Extracting Quormel/Velcastrum.xml to Persistant Data"}},
      {"an expansion file, files there",
       "Android",
       kObb,
       "Test Device",
       nullptr,
       true,
       false,
       true,
       "ARScene",
       false,
       {}},
      {"an expansion file, files there, replaced",
       "Android",
       kObb,
       "Test Device",
       nullptr,
       true,
       true,
       true,
       "ARScene",
       true,
       {"Extracting Quormel/Velcastrum.dat to Persistant Data"}},
      {"an expansion file without one of the files",
       "Android",
       kObb,
       "Test Device",
       nullptr,
       false,
       false,
       false,
       "ARScene",
       true,
       {"Error unpacking:", "Extracting Quormel/Velcastrum.xml to Persistant Data"}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestEngine engine(EntrySettings(c));
    sculptora::ConfigurePreferences(*engine);
    sculptora::scenes::RegisterScenes(*engine);
    const auto streaming = engine.dataDir() / "streaming";
    if (c.source_complete) {
      ar_testing::LinkBuiltAssets(streaming);
    } else {
      std::filesystem::create_directories(streaming / "Quormel");
      std::filesystem::copy_file(
          std::filesystem::path(SCULPTORA_STREAMING_ASSETS) / "Quormel/Velcastrum.xml",
          streaming / "Quormel/Velcastrum.xml");
    }
    // The stored list and the old copies have to be in place before the frames below run, as the
    // wrapper's choices depend on them.
    if (c.stored_list) sculptora::QuormelSupportedDevices::SetDevices(*engine, c.stored_list);
    if (c.files_there) {
      // Eight bytes each, far below the sizes expected of the real files, so a size is enough to
      // tell an old copy from a new one.
      engine->data().WriteAllText("Quormel/Velcastrum.dat", "old data");
      engine->data().WriteAllText("Quormel/Velcastrum.xml", "old list");
    }
    engine->scenes().LoadSceneNow("QuormelSceneWraper");
    auto* wrapper = engine->scenes().FindFirst<sculptora::AndroidSplitLoadFirstScene>();
    ASSERT_NE(wrapper, nullptr);
    // Set after the load, which creates the wrapper, and before the first Step, so no frame runs
    // with another value.
    wrapper->replacefiles = c.replacefiles;
    ASSERT_EQ(engine->scenes().activeScene().roots().size(), 1u)
        << "one object in the wrapper scene";

    double last_write = -1;
    // Gives the sizes of the .dat and the .xml, with 0 for a missing file; the loop below takes a
    // change of size as a write.
    auto written = [&] {
      auto dat = engine->data().ReadAllBytes("Quormel/Velcastrum.dat");
      auto xml = engine->data().ReadAllBytes("Quormel/Velcastrum.xml");
      return std::pair<size_t, size_t>(dat ? dat->size() : 0, xml ? xml->size() : 0);
    };
    auto before = written();
    // Counted after the wrapper's own load, so the chosen scene alone should add one.
    size_t loads_before = engine->scenes().loadsCompleted();
    int frames = 0;
    // The limit of 600 frames ends the loop when the scene never changes, and the scene check
    // below then fails.
    while (engine->scenes().activeSceneName() == "QuormelSceneWraper" && frames < 600) {
      auto now = written();
      engine->Step();
      ++frames;
      if (written() != now) last_write = engine->time().time();
    }
    EXPECT_EQ(engine->scenes().activeSceneName(), c.scene);
    double switched = engine->time().time();
    if (!c.extracts) {
      // Files kept next to an expansion file still cost a wait of a second, hence up to 90 frames;
      // the other rows without copying must switch in the first frame.
      EXPECT_LE(frames, c.files_there && std::string(c.data_path) == kObb ? 90 : 1)
          << "the first frame, or 1 s";
      if (c.files_there) {
        EXPECT_EQ(written(), before) << "nothing rewritten";
      } else {
        EXPECT_FALSE(engine->data().Exists("Quormel/Velcastrum.dat")) << "no file touched";
      }
    } else {
      // -1 means no write was seen; without this stop a switch at 0.5 s would give 0.5 + 1 = 1.5
      // and pass the next check.
      ASSERT_GT(last_write, 0);
      EXPECT_GE(switched - last_write, 1.0 - 1e-6) << "a second after the last write, never before";
      EXPECT_LT(switched - last_write, 1.1);
      // The .xml is checked in each copying row, the .dat only where its source exists.
      EXPECT_GT(written().second, 100u) << "the list is copied whole";
      if (c.source_complete) {
        EXPECT_GT(written().first, 100000u);
      }
    }
    // Gives a second, late load time to show up in the count.
    engine->RunFrames(30);
    EXPECT_EQ(engine->scenes().loadsCompleted(), loads_before + 1) << "one load only";
    for (const char* line : c.logs) EXPECT_TRUE(engine.Logged(line)) << line;
  }
}

}  // namespace
