// Runs of the app through the UI driver, as a tester would drive it,
// written out as transcripts (build folder, ar-transcripts/): the
// image-target scene on the bundled video with the robot avatar of a fresh
// install; the ground plane in the test room with a scan picked from the
// local shop's catalogue; and photos and videos taken there of the robot.
// The way into AR is the loader call that the menu's AR button makes.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "account/supported_devices.h"
#include "ar/ar_figure.h"
#include "ar/ar_test_support.h"
#include "avatar/avo_character.h"
#include "platform/animation/animator.h"

namespace {

using Json = nlohmann::ordered_json;

using ar_testing::SampleFigure;

// Collects a run as text while the test checks it: "> " marks a command, "< " its answer and "# "
// a remark. Derived classes must set the name in their constructors, because it becomes the name
// of the written file.
class Transcript : public ar_testing::ArAppTest {
 protected:
  Transcript(const char* model, const char* feed) : ArAppTest(model, feed) {}
  // Writing in the destructor keeps the transcript of a run that stopped at a failed ASSERT, up to
  // the point where it stopped.
  ~Transcript() override {
    std::filesystem::create_directories("ar-transcripts");
    std::ofstream(std::string("ar-transcripts/") + name + ".txt") << text;
  }

  // Sends one command line; keeps it and its answer (trimmed where asked).
  Json Send(const std::string& line, const std::function<void(Json&)>& trim = {}) {
    Json answer = Json::parse(driver.Handle(line));
    EXPECT_TRUE(answer["ok"]) << line << " -> " << answer.dump();
    // Only the copy is trimmed. The caller gets the full answer, so a check can use fields that
    // the transcript leaves out.
    Json shown = answer;
    if (trim) trim(shown);
    text += "> " + line + "\n< " + Placeless(shown.dump()) + "\n";
    return answer;
  }
  // The run's temporary folders as placeholders.
  std::string Placeless(std::string s) const {
    // Replaces each occurrence, searching from the start again after each one, which ends because
    // no placeholder contains the folder's path. A file "a.png" directly in the data folder reads
    // "<data>/a.png", so transcripts do not differ by temporary folder names.
    for (auto [folder, placeholder] : {std::pair{engine.dataDir().string(), "<data>"},
                                       std::pair{Album().parent_path().string(), "<pictures>"}})
      for (size_t at; (at = s.find(folder)) != std::string::npos;)
        s.replace(at, folder.size(), placeholder);
    return s;
  }
  std::vector<std::string> AlbumFiles() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, an album folder that does not exist yet gives an empty list instead of
    // an exception. Names that begin with a dot are left out.
    for (const auto& e : std::filesystem::directory_iterator(Album(), ec))
      if (e.path().filename().string()[0] != '.') out.push_back(e.path().filename().string());
    // Directory iteration has no set order, and the tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
  }
  void NoteAlbum() {
    std::string files;
    for (const auto& f : AlbumFiles()) files += (files.empty() ? "" : ", ") + f;
    Note("The album \"Sculptora\" holds: " + (files.empty() ? "nothing" : files) + ".");
  }
  void Note(const std::string& what) { text += "# " + what + "\n"; }
  // The dump's node of the figure holder only, with the names of the
  // figures it carries.
  static void HolderOnly(Json& dump) {
    // Rebuilds the object list instead of erasing from it. Each figure keeps its name and active
    // flag, but its own children shrink to bare names, so deeper levels drop out of the
    // transcript.
    Json kept = Json::array();
    for (auto& o : dump["objects"])
      if (o["name"] == "AvoCharacter") {
        Json children = Json::array();
        for (auto& c : o["children"]) {
          Json parts = Json::array();
          for (auto& p : c["children"]) parts.push_back(p["name"]);
          children.push_back(
              Json{{"name", c["name"]}, {"active", c["active"]}, {"children", parts}});
        }
        kept.push_back(Json{{"name", o["name"]},
                            {"active", o["active"]},
                            {"position", o["position"]},
                            {"scale", o["scale"]},
                            {"children", children}});
      }
    dump["objects"] = kept;
  }
  // Works on the untrimmed answer as well, since it searches by name. Without a holder in the dump
  // it returns a null value.
  static Json HolderNode(const Json& dump) {
    for (const auto& o : dump["objects"])
      if (o["name"] == "AvoCharacter") return o;
    return Json();
  }
  static std::vector<std::string> Lines(const Json& log, const std::string& prefix) {
    std::vector<std::string> out;
    // rfind with position 0 can match only at the start of the text, so this is a prefix test and
    // a line that merely mentions the prefix further on is not counted.
    for (const auto& l : log["lines"])
      if (l["text"].get<std::string>().rfind(prefix, 0) == 0) out.push_back(l["text"]);
    return out;
  }

  std::string name, text;
};

class VideoTranscript : public Transcript {
 protected:
  // This test sets no devices list of its own, and the model "Test Device" has to lead to the
  // image-target scene.
  VideoTranscript() : Transcript("Test Device", "video:ar/printed-card.mp4") {
    name = "image-target-scene-on-the-video";
  }
};

TEST_F(VideoTranscript, FoundOverlayDanceLostBack) {
  StartToMenuWith(SampleFigure::kRobot);
  Note("In the menu, after a fresh install's anonymous sign-in: the holder carries the robot.");
  Send(R"({"cmd":"dump"})", HolderOnly);
  Note("The AR button loads the wrapper scene.");
  PressAr();
  // The log is long at this point, so the transcript shows an ellipsis in place of its lines.
  Send(R"({"cmd":"log"})", [](Json& j) { j["lines"] = "…"; });
  Json w = Send(R"({"cmd":"wait","seconds":1.0})");
  EXPECT_EQ(w["scene"], "ARScene") << "a model off the list gets the image-target scene";
  // Keeps the lines about the device, the trackables, the AR session and the positional tracker;
  // the four conditions are all prefix tests, whether written with find or rfind.
  Json log = Send(R"({"cmd":"log"})", [](Json& j) {
    Json kept = Json::array();
    for (auto& l : j["lines"])
      if (l["text"].get<std::string>().find("Device=") == 0 ||
          l["text"].get<std::string>().rfind("Trackable", 0) == 0 ||
          l["text"].get<std::string>().rfind("AR:", 0) == 0 ||
          l["text"].get<std::string>().rfind("Positional", 0) == 0)
        kept.push_back(l);
    j["lines"] = kept;
  });
  // At least one line, not exactly one, because the card may be reported when detected and again
  // when tracked.
  EXPECT_GE(Lines(log, "Trackable StudioPostcard found").size(), 1u) << "detected, then tracked";
  Json ar = Send(R"({"cmd":"ar"})");
  EXPECT_TRUE(ar["started"]);
  EXPECT_EQ(ar["targets"][0]["name"], "StudioPostcard");
  EXPECT_EQ(ar["targets"][0]["status"], "TRACKED");
  Note("The figure stands on the card, the overlay is shown: Dance.");
  Json dump = Send(R"({"cmd":"dump"})", HolderOnly);
  EXPECT_TRUE(HolderNode(dump)["active"]);
  Send(R"({"cmd":"tap","path":"Canvas/BottomUiGameObjct/DanceButton"})");
  // Gives the animator time to get from its earlier state into Dance before the state's name is
  // read.
  Send(R"({"cmd":"wait","seconds":0.5})");
  ASSERT_NE(AvatarAnimator(), nullptr);
  EXPECT_EQ(AvatarAnimator()->currentStateName(), "Dance");
  Note("The robot's animator is in the state \"" + AvatarAnimator()->currentStateName() + "\".");
  Note("The hand-held camera turns away from the card (about 5 s into the video).");
  // The waits now add up to 5.5 s since the AR button. On the path the video was filmed on, the
  // card is out of view at 4.8 s and still at 6.8 s, so this lands inside the gap. Changing one of
  // the waits can move the checks below out of it.
  Send(R"({"cmd":"wait","seconds":4.0})");
  log = Send(R"({"cmd":"log"})", [](Json& j) {
    Json kept = Json::array();
    for (auto& l : j["lines"])
      if (l["text"].get<std::string>().rfind("Trackable", 0) == 0) kept.push_back(l);
    j["lines"] = kept;
  });
  // Exactly one loss: a second line would mean that tracking had flickered on the way.
  EXPECT_EQ(Lines(log, "Trackable StudioPostcard lost").size(), 1u);
  ar = Send(R"({"cmd":"ar"})");
  EXPECT_EQ(ar["targets"][0]["status"], "NO_POSE");
  dump = Send(R"({"cmd":"dump"})", HolderOnly);
  // Losing the card must also hide the figure that stood on it.
  EXPECT_FALSE(HolderNode(dump)["active"]);
  Note("Back to the menu.");
  Send(R"({"cmd":"tap","path":"Canvas/BackToMenuButton"})");
  w = Send(R"({"cmd":"wait","seconds":1.0})");
  EXPECT_EQ(w["scene"], "Menu");
  ar = Send(R"({"cmd":"ar"})");
  // Leaving the scene has to close the AR session, not just hide its picture.
  EXPECT_FALSE(ar["open"]);
  Note("The menu has its figure back, shown, as it came into AR.");
  dump = Send(R"({"cmd":"dump"})", HolderOnly);
  EXPECT_TRUE(HolderNode(dump)["active"]);
}

class PlaneTranscript : public Transcript {
 protected:
  PlaneTranscript() : Transcript("Desktop PC", "test-room") {
    name = "ground-plane-in-the-test-room";
  }
};

TEST_F(PlaneTranscript, FloorTapPinchBackScaleOne) {
  StartToMenuWith(SampleFigure::kScan);
  // The menu's refresh of the local shop's devices list, which holds the desktop.
  sculptora::QuormelSupportedDevices::SetDevices(*engine, R"({"list":["Desktop PC","Pixel3"]})");
  Note("In the menu, signed in anonymously, the scan \"" + holder().modelName + "\" (scan " +
       holder().scan_id + ") picked from the local shop's catalogue; the holder carries it.");
  Send(R"({"cmd":"dump"})", HolderOnly);
  Note("The AR button loads the wrapper scene.");
  PressAr();
  Json w = Send(R"({"cmd":"wait","seconds":1.0})");
  // The model "Desktop PC" is in the list set above, which is what leads to the plane scene here
  // and not to the image-target one.
  EXPECT_EQ(w["scene"], "ARScene_plane");
  Json ar = Send(R"({"cmd":"ar"})");
  EXPECT_EQ(ar["feed"], "test-room");
  EXPECT_TRUE(ar["tracker"]["active"]);
  // The phone is held about 1.4 m above the floor; the tolerance of 3 cm leaves room for its sway.
  EXPECT_NEAR(ar["camera"]["position"][1].get<double>(), 1.4, 0.03);
  Json dump = Send(R"({"cmd":"dump"})", HolderOnly);
  EXPECT_FALSE(HolderNode(dump)["active"]) << "hidden until placed";
  Note("A tap on the floor.");
  // Down and up at the same point make a tap. The frames after it let the scene handle the touch
  // and place the figure before the anchors are read.
  Send(R"({"cmd":"touch","finger":0,"phase":"down","x":540,"y":1150})");
  Send(R"({"cmd":"touch","finger":0,"phase":"up","x":540,"y":1150})");
  Send(R"({"cmd":"frames","count":2})");
  ar = Send(R"({"cmd":"ar"})");
  ASSERT_EQ(ar["anchors"].size(), 1u);
  EXPECT_NEAR(ar["anchors"][0]["position"][1].get<double>(), 0, 1e-6) << "on the floor";
  dump = Send(R"({"cmd":"dump"})", HolderOnly);
  Json node = HolderNode(dump);
  EXPECT_TRUE(node["active"]);
  // An exact comparison: the figure has to stand at the anchor itself, not merely near it.
  EXPECT_EQ(node["position"], ar["anchors"][0]["position"]);
  // Facing the camera: its forward axis points level at the camera.
  platform::Vec3 forward = Holder()->transform().forward();
  // The height difference is set to 0, so only the turn about the vertical axis counts. Otherwise
  // a camera 1.4 m up would make a correctly upright figure look wrongly turned.
  platform::Vec3 to_camera(
      ar["camera"]["position"][0].get<float>() - node["position"][0].get<float>(), 0,
      ar["camera"]["position"][2].get<float>() - node["position"][2].get<float>());
  float facing = glm::dot(forward, glm::normalize(to_camera));
  Note("The figure's forward axis, level, towards the camera: cos = " + std::to_string(facing) +
       ", its y = " + std::to_string(forward.y));
  // A cosine within 0.001 of 1 allows the figure to be turned about 2.6 degrees away from the
  // camera.
  EXPECT_NEAR(facing, 1, 1e-3);
  EXPECT_NEAR(forward.y, 0, 1e-5);
  Note("\"Actual size\": the scan at the height of its ordered print.");
  Send(R"({"cmd":"tap","path":"Canvas/ActualSize"})");
  Send(R"({"cmd":"frames","count":1})");
  dump = Send(R"({"cmd":"dump"})", HolderOnly);
  auto bounds = sculptora::FigureBounds(*Holder());
  ASSERT_TRUE(bounds);
  // Kept for two uses: the height just below, and the scale that the pinch has to go under later.
  const double ordered_scale = HolderNode(dump)["scale"][1].get<double>();
  // Mesh height times scale gives metres: a mesh 0.5 m tall at scale 0.4 would stand 0.20 m, the
  // size of the ordered print.
  const double height = (bounds->max.y - bounds->min.y) * ordered_scale;
  Note("The scan's mesh is " + std::to_string(bounds->max.y - bounds->min.y) +
       " m tall; at this scale it stands " + std::to_string(height) + " m.");
  EXPECT_NEAR(height, 0.20, 0.002);
  Note("A pinch: two fingers come together and hold; it leaves \"Actual size\".");
  // The fingers start 780 - 300 = 480 pixels apart and end 660 - 420 = 240 apart, half the
  // distance. The frame between the downs and the moves lets the scene see the starting distance
  // first.
  Send(R"({"cmd":"touch","finger":0,"phase":"down","x":300,"y":1000})");
  Send(R"({"cmd":"touch","finger":1,"phase":"down","x":780,"y":1000})");
  Send(R"({"cmd":"frames","count":1})");
  Send(R"({"cmd":"touch","finger":0,"phase":"move","x":420,"y":1000})");
  Send(R"({"cmd":"touch","finger":1,"phase":"move","x":660,"y":1000})");
  // The fingers stay down for 30 frames, so the scale has time to follow them before they lift.
  Send(R"({"cmd":"frames","count":30})");
  Send(R"({"cmd":"touch","finger":0,"phase":"up","x":420,"y":1000})");
  Send(R"({"cmd":"touch","finger":1,"phase":"up","x":660,"y":1000})");
  Send(R"({"cmd":"frames","count":2})");
  dump = Send(R"({"cmd":"dump"})", HolderOnly);
  // Halving the distance has to take off more than a tenth of the scale; the bound is loose
  // because the exact response is not what is tested.
  EXPECT_LT(HolderNode(dump)["scale"][0].get<double>(), 0.9 * ordered_scale) << "pinched: smaller";
  Note("Back to the menu: the figure's scale is 1 again.");
  Send(R"({"cmd":"tap","path":"Canvas/BackToMenuButton"})");
  w = Send(R"({"cmd":"wait","seconds":1.0})");
  EXPECT_EQ(w["scene"], "Menu");
  dump = Send(R"({"cmd":"dump"})", HolderOnly);
  // The JSON library compares numbers by value, so a scale dumped as 1.0 equals the 1 written
  // here.
  EXPECT_EQ(HolderNode(dump)["scale"], Json::array({1, 1, 1}));
}

class CaptureTranscript : public Transcript {
 protected:
  CaptureTranscript() : Transcript("Desktop PC", "test-room") {
    name = "photos-and-videos-on-the-floor";
  }
  // The log's lines of the recorder and the gallery.
  static void CaptureLines(Json& log) {
    Json kept = Json::array();
    for (auto& l : log["lines"]) {
      const std::string t = l["text"];
      // "record" must be the whole line, "stop: " must begin it, and "gallery" may stand anywhere
      // in it.
      if (t == "record" || t.rfind("stop: ", 0) == 0 || t.find("gallery") != std::string::npos)
        kept.push_back(l);
    }
    log["lines"] = kept;
  }
  bool Shown(const char* path) {
    platform::GameObject* o = driver.FindByPath(path);
    // An object that cannot be found counts as not shown, so waiting for a panel to hide also
    // succeeds if the panel is gone.
    return o && o->activeInHierarchy();
  }
  // Frames until the object at `path` is shown (or hidden).
  void FramesUntil(const char* path, bool shown) {
    int frames = 0;
    // The cap of 600 frames turns a panel that never changes into a failure instead of an endless
    // loop.
    while (Shown(path) != shown && frames < 600) {
      // Goes to the driver directly, not through Send, so the transcript gets one remark with the
      // frame count instead of a pair of lines for each frame.
      driver.Handle(R"({"cmd":"frames","count":1})");
      ++frames;
    }
    ASSERT_EQ(Shown(path), shown) << path;
    Note(std::string(path) + (shown ? " is shown" : " is hidden") + " after " +
         std::to_string(frames) + " frames.");
  }
};

TEST_F(CaptureTranscript, PhotoSaveShareVideoSaveAndBackWhileRecording) {
  StartToMenuWith(SampleFigure::kRobot);
  sculptora::QuormelSupportedDevices::SetDevices(*engine, R"({"list":["Desktop PC"]})");
  Note("In the menu the holder carries the robot; the AR button loads the wrapper scene.");
  PressAr();
  Json w = Send(R"({"cmd":"wait","seconds":1.0})");
  EXPECT_EQ(w["scene"], "ARScene_plane");
  Note("A tap on the floor places the robot and shows the overlay.");
  Send(R"({"cmd":"touch","finger":0,"phase":"down","x":540,"y":1100})");
  Send(R"({"cmd":"touch","finger":0,"phase":"up","x":540,"y":1100})");
  Send(R"({"cmd":"frames","count":2})");
  ASSERT_TRUE(Holder()->activeSelf());
  ASSERT_TRUE(Shown("Canvas/RecordButton") && Shown("Canvas/PanelPhotoVideo"));
  // Remembered to prove later that taps on the overlay's buttons do not also count as taps on the
  // floor, which would move the robot.
  const platform::Vec3 placed = Holder()->transform().position();

  Note("Photo mode: a tap on the record button takes a photo; the share panel previews it.");
  Send(R"({"cmd":"tap","path":"Canvas/RecordButton"})");
  FramesUntil("Canvas/SharePanel", true);
  Send(R"({"cmd":"tap","path":"Canvas/SharePanel/Save"})");
  FramesUntil("Canvas/SharePanel", false);
  NoteAlbum();
  EXPECT_EQ(AlbumFiles(), (std::vector<std::string>{"Photo1.png"}));

  Note("A second photo, shared: the share sheet gets a copy.");
  Send(R"({"cmd":"tap","path":"Canvas/RecordButton"})");
  FramesUntil("Canvas/SharePanel", true);
  Send(R"({"cmd":"tap","path":"Canvas/SharePanel/Share"})");
  FramesUntil("Canvas/SharePanel", false);
  // The shared photo shows up here and not in the album: the next listing still has Photo1.png as
  // its only photo.
  Json shares = Send(R"({"cmd":"shares"})");
  ASSERT_EQ(shares["shares"].size(), 1u);
  EXPECT_EQ(shares["shares"][0]["type"], "image/png");

  Note("Video mode: three seconds of the robot, saved to the album.");
  Send(R"({"cmd":"tap","path":"Canvas/PanelPhotoVideo/VideoToogle"})");
  // The same button starts and stops a recording in video mode, so the wait between the two taps
  // sets the length of the video.
  Send(R"({"cmd":"tap","path":"Canvas/RecordButton"})");
  Send(R"({"cmd":"wait","seconds":3.0})");
  Send(R"({"cmd":"tap","path":"Canvas/RecordButton"})");
  FramesUntil("Canvas/SharePanel", true);
  Send(R"({"cmd":"tap","path":"Canvas/SharePanel/Save"})");
  FramesUntil("Canvas/SharePanel", false);
  NoteAlbum();
  EXPECT_EQ(AlbumFiles(), (std::vector<std::string>{"Photo1.png", "video1.mp4"}));
  EXPECT_EQ(Holder()->transform().position(), placed) << "no capture tap moved the robot";

  Note("Recording again, then the Back key: the menu, and the video goes into the album.");
  Send(R"({"cmd":"tap","path":"Canvas/RecordButton"})");
  Send(R"({"cmd":"wait","seconds":1.0})");
  // No stop tap and no Save here: leaving the scene has to end the recording and store it by
  // itself, which the new video2.mp4 below proves.
  Send(R"({"cmd":"key","key":"back"})");
  w = Send(R"({"cmd":"frames","count":4})");
  EXPECT_EQ(w["scene"], "Menu");
  Send(R"({"cmd":"log"})", CaptureLines);
  NoteAlbum();
  EXPECT_EQ(AlbumFiles(), (std::vector<std::string>{"Photo1.png", "video1.mp4", "video2.mp4"}));
}

}  // namespace
