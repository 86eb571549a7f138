// Two runs of the app through the UI driver, as a tester would drive it,
// written out as transcripts (build folder, ar-transcripts/): the
// image-target scene on the bundled video, and the ground plane in the test
// room. The figure holder is a stand-in; the way into AR is the loader call
// that the menu's AR button makes.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "account/supported_devices.h"
#include "ar/ar_test_support.h"
#include "ar/stand_in_figure.h"
#include "platform/ar/ar_driver.h"
#include "platform/driver/ui_driver.h"
#include "shell/app_fixture.h"
#include "shell/loading_canvas.h"

namespace {

using Json = nlohmann::ordered_json;

platform::Settings TranscriptSettings(const char* model, const char* feed) {
  platform::Settings s;
  s.Set("device.model", model);
  s.Set("ar.feed", feed);
  return s;
}

class Transcript : public testing_support::AppTest {
 protected:
  Transcript(const char* model, const char* feed)
      : AppTest(TranscriptSettings(model, feed)), driver(*engine) {
    ar_testing::LinkBuiltAssets(engine.dataDir() / "streaming");
    platform::ar::AddArCommands(driver, *engine);
  }
  ~Transcript() override {
    std::filesystem::create_directories("ar-transcripts");
    std::ofstream(std::string("ar-transcripts/") + name + ".txt") << text;
  }

  // Sends one command line; keeps it and its answer (trimmed where asked).
  Json Send(const std::string& line, const std::function<void(Json&)>& trim = {}) {
    Json answer = Json::parse(driver.Handle(line));
    EXPECT_TRUE(answer["ok"]) << line << " -> " << answer.dump();
    Json shown = answer;
    if (trim) trim(shown);
    text += "> " + line + "\n< " + shown.dump() + "\n";
    return answer;
  }
  void Note(const std::string& what) { text += "# " + what + "\n"; }
  // The dump's node of the figure holder only.
  static void HolderOnly(Json& dump) {
    Json kept = Json::array();
    for (auto& o : dump["objects"])
      if (o["name"] == "AvoCharacter")
        kept.push_back(Json{{"name", o["name"]},
                            {"active", o["active"]},
                            {"position", o["position"]},
                            {"scale", o["scale"]}});
    dump["objects"] = kept;
  }
  static Json Holder(const Json& dump) {
    for (const auto& o : dump["objects"])
      if (o["name"] == "AvoCharacter") return o;
    return Json();
  }
  static std::vector<std::string> Lines(const Json& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : log["lines"])
      if (l["text"].get<std::string>().rfind(prefix, 0) == 0) out.push_back(l["text"]);
    return out;
  }

  platform::UiDriver driver;
  std::string name, text;
};

class VideoTranscript : public Transcript {
 protected:
  VideoTranscript() : Transcript("Test Device", "video:ar/printed-card.mp4") {
    name = "image-target-scene-on-the-video";
  }
};

TEST_F(VideoTranscript, FoundOverlayDanceLostBack) {
  StartToMenu();
  auto* figure = ar_testing::MakeStandInFigure(*engine, false);
  Note("In the menu: the AR button loads the wrapper scene.");
  sculptora::LoadingCanvas::Instance->LoadScene("QuormelSceneWraper", false);
  Send(R"({"cmd":"log"})", [](Json& j) { j["lines"] = "…"; });
  Json w = Send(R"({"cmd":"wait","seconds":1.0})");
  EXPECT_EQ(w["scene"], "ARScene") << "a model off the list gets the image-target scene";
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
  EXPECT_GE(Lines(log, "Trackable StudioPostcard found").size(), 1u) << "detected, then tracked";
  Json ar = Send(R"({"cmd":"ar"})");
  EXPECT_TRUE(ar["started"]);
  EXPECT_EQ(ar["targets"][0]["name"], "StudioPostcard");
  EXPECT_EQ(ar["targets"][0]["status"], "TRACKED");
  Note("The figure stands on the card, the overlay is shown: Dance.");
  Json dump = Send(R"({"cmd":"dump"})", HolderOnly);
  EXPECT_TRUE(Holder(dump)["active"]);
  Send(R"({"cmd":"tap","path":"ARUI/BottomUiGameObjct/DanceButton"})");
  Send(R"({"cmd":"frames","count":3})");
  EXPECT_EQ(figure->FindAvatarAnimator()->currentStateName(), "Dance");
  Note("The hand-held camera turns away from the card (about 4.5 s into the video).");
  Send(R"({"cmd":"wait","seconds":4.0})");
  log = Send(R"({"cmd":"log"})", [](Json& j) {
    Json kept = Json::array();
    for (auto& l : j["lines"])
      if (l["text"].get<std::string>().rfind("Trackable", 0) == 0) kept.push_back(l);
    j["lines"] = kept;
  });
  EXPECT_EQ(Lines(log, "Trackable StudioPostcard lost").size(), 1u);
  ar = Send(R"({"cmd":"ar"})");
  EXPECT_EQ(ar["targets"][0]["status"], "NO_POSE");
  dump = Send(R"({"cmd":"dump"})", HolderOnly);
  EXPECT_FALSE(Holder(dump)["active"]);
  Note("Back to the menu.");
  Send(R"({"cmd":"tap","path":"ARUI/BackToMenuButton"})");
  w = Send(R"({"cmd":"wait","seconds":1.0})");
  EXPECT_EQ(w["scene"], "Menu");
  ar = Send(R"({"cmd":"ar"})");
  EXPECT_FALSE(ar["open"]);
}

class PlaneTranscript : public Transcript {
 protected:
  PlaneTranscript() : Transcript("Desktop PC", "test-room") {
    name = "ground-plane-in-the-test-room";
  }
};

TEST_F(PlaneTranscript, FloorTapPinchBackScaleOne) {
  StartToMenu();
  // The menu's refresh of the local shop's devices list, which holds the desktop.
  sculptora::QuormelSupportedDevices::SetDevices(*engine, R"({"list":["Desktop PC","Pixel3"]})");
  auto* figure = ar_testing::MakeStandInFigure(*engine, true);
  Note("In the menu: the AR button loads the wrapper scene.");
  sculptora::LoadingCanvas::Instance->LoadScene("QuormelSceneWraper", false);
  Json w = Send(R"({"cmd":"wait","seconds":1.0})");
  EXPECT_EQ(w["scene"], "ARScene_plane");
  Json ar = Send(R"({"cmd":"ar"})");
  EXPECT_EQ(ar["feed"], "test-room");
  EXPECT_TRUE(ar["tracker"]["active"]);
  EXPECT_NEAR(ar["camera"]["position"][1].get<double>(), 1.4, 0.03);
  Json dump = Send(R"({"cmd":"dump"})", HolderOnly);
  EXPECT_FALSE(Holder(dump)["active"]) << "hidden until placed";
  Note("A tap on the floor.");
  Send(R"({"cmd":"touch","finger":0,"phase":"down","x":540,"y":1150})");
  Send(R"({"cmd":"touch","finger":0,"phase":"up","x":540,"y":1150})");
  Send(R"({"cmd":"frames","count":2})");
  ar = Send(R"({"cmd":"ar"})");
  ASSERT_EQ(ar["anchors"].size(), 1u);
  EXPECT_NEAR(ar["anchors"][0]["position"][1].get<double>(), 0, 1e-6) << "on the floor";
  dump = Send(R"({"cmd":"dump"})", HolderOnly);
  Json holder = Holder(dump);
  EXPECT_TRUE(holder["active"]);
  EXPECT_EQ(holder["position"], ar["anchors"][0]["position"]);
  // Facing the camera: its forward axis points level at the camera.
  platform::Vec3 forward = figure->transform().forward();
  platform::Vec3 to_camera(
      ar["camera"]["position"][0].get<float>() - holder["position"][0].get<float>(), 0,
      ar["camera"]["position"][2].get<float>() - holder["position"][2].get<float>());
  float facing = glm::dot(forward, glm::normalize(to_camera));
  Note("The figure's forward axis, level, towards the camera: cos = " + std::to_string(facing) +
       ", its y = " + std::to_string(forward.y));
  EXPECT_NEAR(facing, 1, 1e-3);
  EXPECT_NEAR(forward.y, 0, 1e-5);
  Note("A pinch: two fingers come together and hold.");
  Send(R"({"cmd":"touch","finger":0,"phase":"down","x":300,"y":1000})");
  Send(R"({"cmd":"touch","finger":1,"phase":"down","x":780,"y":1000})");
  Send(R"({"cmd":"frames","count":1})");
  Send(R"({"cmd":"touch","finger":0,"phase":"move","x":420,"y":1000})");
  Send(R"({"cmd":"touch","finger":1,"phase":"move","x":660,"y":1000})");
  Send(R"({"cmd":"frames","count":30})");
  Send(R"({"cmd":"touch","finger":0,"phase":"up","x":420,"y":1000})");
  Send(R"({"cmd":"touch","finger":1,"phase":"up","x":660,"y":1000})");
  Send(R"({"cmd":"frames","count":2})");
  dump = Send(R"({"cmd":"dump"})", HolderOnly);
  EXPECT_LT(Holder(dump)["scale"][0].get<double>(), 0.9);
  Note("Back to the menu: the figure's scale is 1 again.");
  Send(R"({"cmd":"tap","path":"ARUI/BackToMenuButton"})");
  w = Send(R"({"cmd":"wait","seconds":1.0})");
  EXPECT_EQ(w["scene"], "Menu");
  dump = Send(R"({"cmd":"dump"})", HolderOnly);
  EXPECT_EQ(Holder(dump)["scale"], Json::array({1, 1, 1}));
}

}  // namespace
