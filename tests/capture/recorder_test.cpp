// The recorder in a scene of known colours with a main camera and a
// "Canvas" holding the capture controls, driven by taps on the virtual
// clock: photos, videos, the share panel, the gallery album, and what
// happens when something fails or the user leaves while recording.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "capture/recorder.h"
#include "media_support.h"
#include "platform/driver/ui_driver.h"
#include "platform/formats/image_codec.h"
#include "platform/driver/media_commands.h"
#include "platform/media/media_services.h"
#include "platform/media/run_folder.h"
#include "platform/render/gl_renderer.h"
#include "scenes/capture_overlay.h"
#include "test_support.h"

namespace fs = std::filesystem;
using sculptora::CurrentState;
using sculptora::Recorder;
using testing_support::ColourAt;
using testing_support::FilesIn;
using testing_support::KnownColours;
using testing_support::Near;

namespace {

platform::Settings WithPictures(const fs::path& pictures) {
  platform::Settings s;
  s.Set("gallery.pictures_dir", pictures.string());
  return s;
}

// A file that cannot be opened reads as an empty string, so comparing two results proves something
// only if at least one file is known to exist.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test gets its own pictures folder and engine, with the capture scene loaded and photo mode
// selected. Engine frames run at 60 a second and videos at 30, so a recording has about half as
// many frames as the engine ran.
class RecorderTest : public ::testing::Test {
 protected:
  RecorderTest() : engine(WithPictures(pictures.path())) {}

  void SetUp() override {
    // The builder runs inside LoadSceneNow and fills in overlay, so recorder can be copied from it
    // only after the load.
    engine->scenes().Register("Capture", [this](platform::Engine& e) {
      overlay = sculptora::scenes::AddCaptureOverlay(e, testing_support::BuildKnownColourScene(e));
    });
    // A scene without recorder or camera, for the test that leaves while recording.
    engine->scenes().Register("Elsewhere", [](platform::Engine& e) { e.CreateObject("Nothing"); });
    engine->scenes().LoadSceneNow("Capture");
    engine->Step();
    recorder = overlay.recorder;
    driver = std::make_unique<platform::UiDriver>(*engine);
    platform::AddMediaCommands(*driver, *engine);
  }

  platform::UiDriver::Json Send(const platform::UiDriver::Json& command) {
    return platform::UiDriver::Json::parse(driver->Handle(command.dump()));
  }
  // Checking the path that was hit catches a control covered by something else, where the tap
  // would succeed but land on the wrong object.
  void Tap(const std::string& path) {
    auto answer = Send({{"cmd", "tap"}, {"path", path}});
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    ASSERT_EQ(answer["hit"], path) << "the tap lands on the control itself";
  }
  bool PanelShown() { return overlay.sharePanel->activeSelf(); }
  // Needs photo mode, and leaves the share panel open for the caller to save from, share from or
  // close.
  void TakePhoto() {
    Tap("Canvas/RecordButton");
    ASSERT_TRUE(engine.StepUntil([this] { return PanelShown(); }, 20));
  }
  // Needs video mode to be selected first. It returns right after the stop, when the file and the
  // panel may still be to come, so callers wait for the panel themselves.
  void Record(int frames) {
    Tap("Canvas/RecordButton");
    ASSERT_TRUE(recorder->IsRecording);
    engine->RunFrames(frames);
    Tap("Canvas/RecordButton");
    ASSERT_FALSE(recorder->IsRecording);
  }
  fs::path Album() const { return pictures.path() / "Sculptora"; }
  // Collects the paths from the log lines that report a finished recording. A recording that
  // failed part-way reports an empty path and still counts, so the size of the list is the number
  // of stops reported.
  std::vector<std::string> StopLines() {
    std::vector<std::string> out;
    for (const auto& l : engine.log())
      if (l.type == platform::LogType::Error && l.text.rfind("stop: ", 0) == 0) out.push_back(l.text.substr(6));
    return out;
  }
  // The text may outlast the notice, so it counts only while the notice object is active.
  std::string NoticeShown() { return recorder->Notice->activeSelf() ? recorder->NoticeText->text : ""; }

  // Declared before engine because members are built in this order and the engine's settings need
  // the folder's path.
  testing_support::TempDir pictures;
  testing_support::TestEngine engine;
  sculptora::scenes::CaptureOverlay overlay;
  Recorder* recorder = nullptr;
  std::unique_ptr<platform::UiDriver> driver;
};

TEST_F(RecorderTest, APhotoIsTheMainCameraAloneAsA24BitPngOfTheScreensSizeAndTheCanvasComesBack) {
  auto* canvas = engine->scenes().activeScene().FindRoot("Canvas")->GetComponent<platform::Canvas>();
  Tap("Canvas/RecordButton");
  engine->Step();  // the task's first frame: the controls are hidden for the shot
  EXPECT_FALSE(canvas->enabled());
  ASSERT_TRUE(engine.StepUntil([this] { return PanelShown(); }, 20));
  EXPECT_TRUE(canvas->enabled());

  const std::string png = ReadAll(recorder->ScreenshotPath());
  // A PNG begins with an 8-byte signature and a 25-byte header chunk, 33 bytes in all, so the
  // reads below stay inside the data.
  ASSERT_GT(png.size(), 33u);
  // PNG numbers are big-endian: the bytes 0, 0, 4, 56 give 4 * 256 + 56 = 1080. The casts matter
  // because a plain char may be signed, and a byte above 127 would otherwise spread its sign over
  // the higher bits.
  auto be32 = [&](size_t at) {
    return (uint8_t(png[at]) << 24) | (uint8_t(png[at + 1]) << 16) | (uint8_t(png[at + 2]) << 8) | uint8_t(png[at + 3]);
  };
  // The header's data starts at byte 16: four bytes of width, four of height, then the bit depth
  // at 24 and the colour type at 25.
  EXPECT_EQ(be32(16), 1080u);
  EXPECT_EQ(be32(20), 1920u);
  EXPECT_EQ(png[24], 8) << "8 bits per channel";
  EXPECT_EQ(png[25], 2) << "colour type 2: RGB, no alpha";
  auto photo = platform::DecodeImage(reinterpret_cast<const uint8_t*>(png.data()), png.size()).texture;
  ASSERT_TRUE(photo);
  EXPECT_TRUE(Near(ColourAt(*photo, 0.5f, 0.5f), KnownColours::kQuad, 1));
  // The points at 0.28 and 0.70 lie at nearly the same distance from the middle but must show
  // different colours, so a picture turned upside down fails.
  EXPECT_TRUE(Near(ColourAt(*photo, 0.5f, 0.28f), KnownColours::kQuad, 1)) << "upright";
  EXPECT_TRUE(Near(ColourAt(*photo, 0.5f, 0.70f), KnownColours::kBackground, 1));
  EXPECT_TRUE(Near(ColourAt(*photo, 0.1f, 0.1f), KnownColours::kBackground, 1)) << "without the canvas button";
  EXPECT_TRUE(Near(ColourAt(*photo, 0.5f, 0.93f), KnownColours::kBackground, 1)) << "without the record button";
  // The preview is the photo, fitted to its area without stretching.
  ASSERT_TRUE(recorder->PreviewTexture->texture);
  EXPECT_EQ(recorder->PreviewTexture->texture->width(), 1080);
  auto* preview_rect = recorder->PreviewTexture->gameObject().GetComponent<platform::RectTransform>();
  // Only the ratio of the sides is compared, as the size of the preview depends on the area it is
  // fitted to.
  EXPECT_NEAR(preview_rect->sizeDelta.x / preview_rect->sizeDelta.y, 1080.0 / 1920, 0.01);
}

TEST_F(RecorderTest, TwoPhotosSavedArePhoto1AndPhoto2AndOneCaptureSavedTwiceMakesTwoFiles) {
  TakePhoto();
  const std::string first = ReadAll(recorder->ScreenshotPath());
  Tap("Canvas/SharePanel/Save");
  ASSERT_TRUE(engine.StepUntil([this] { return !PanelShown(); }, 5));
  engine->scenes().activeScene().FindRoot("Canvas")->Find("CanvasButton")->GetComponent<platform::Image>()->color = {1, 1, 1, 1};
  engine->Step();
  TakePhoto();
  Tap("Canvas/SharePanel/Save");
  ASSERT_TRUE(engine.StepUntil([this] { return !PanelShown(); }, 5));
  EXPECT_EQ(FilesIn(Album()), (std::vector<std::string>{"Photo1.png", "Photo2.png"}));
  // The second save must take a new number and leave the first file as it was.
  EXPECT_EQ(ReadAll(Album() / "Photo1.png"), first);
  // The same capture again: the panel offers it until another is taken.
  overlay.sharePanel->SetActive(true);
  engine->Step();
  Tap("Canvas/SharePanel/Save");
  ASSERT_TRUE(engine.StepUntil([this] { return !PanelShown(); }, 5));
  EXPECT_EQ(FilesIn(Album()), (std::vector<std::string>{"Photo1.png", "Photo2.png", "Photo3.png"}));
  EXPECT_EQ(ReadAll(Album() / "Photo3.png"), ReadAll(Album() / "Photo2.png"));
  // A save that works shows no notice; notices are for failures.
  EXPECT_EQ(NoticeShown(), "");
}

TEST_F(RecorderTest, ModeButtonsWhileRecordingChangeNeitherTheModeNorTheHighlight) {
  Tap("Canvas/PanelPhotoVideo/VideoToogle");
  EXPECT_EQ(recorder->State, CurrentState::Video);
  EXPECT_EQ(recorder->Panel->anchoredPosition, Recorder::kVideoHighlight);
  Tap("Canvas/RecordButton");
  ASSERT_TRUE(recorder->IsRecording);
  // The button's sprite is the visible sign of the recording state, so it is checked at both the
  // start and the stop.
  EXPECT_EQ(recorder->RecordButton->gameObject().GetComponent<platform::Image>()->sprite, recorder->ActiveRecord);
  Tap("Canvas/PanelPhotoVideo/PhotoToogle");
  EXPECT_EQ(recorder->State, CurrentState::Video);
  EXPECT_EQ(recorder->Panel->anchoredPosition, Recorder::kVideoHighlight);
  Tap("Canvas/RecordButton");
  EXPECT_EQ(recorder->RecordButton->gameObject().GetComponent<platform::Image>()->sprite, recorder->UnActiveRecord);
  // The panel follows the stop only when the file is ready, so it is waited for before the test
  // ends.
  ASSERT_TRUE(engine.StepUntil([this] { return PanelShown(); }, 5));
}

TEST_F(RecorderTest, AVideoIsPreviewedByItsThumbnailAndSavedAsVideo1) {
  Tap("Canvas/PanelPhotoVideo/VideoToogle");
  Record(180);
  // Waits for the texture as well as the panel, since an open panel does not by itself prove that
  // the thumbnail has been made.
  ASSERT_TRUE(engine.StepUntil([this] { return PanelShown() && recorder->PreviewTexture->texture; }, 5));
  EXPECT_EQ(recorder->PreviewTexture->texture->width(), 720);
  // The tolerance is 10 here and 1 for photos, because video compression changes colours slightly
  // and PNG does not.
  EXPECT_TRUE(Near(ColourAt(*recorder->PreviewTexture->texture, 0.5f, 0.5f), KnownColours::kQuad, 10));
  ASSERT_EQ(StopLines().size(), 1u);
  Tap("Canvas/SharePanel/Save");
  ASSERT_TRUE(engine.StepUntil([this] { return !PanelShown(); }, 5));
  ASSERT_EQ(FilesIn(Album()), std::vector<std::string>{"video1.mp4"});
  auto v = testing_support::ProbeVideo(Album() / "video1.mp4");
  // 180 engine frames at 60 a second are three seconds, and three seconds at 30 a second are 90
  // video frames.
  EXPECT_NEAR(v.frames, 90, 1) << "three seconds, and the stop tap's own frame";
  // The start is logged with the Error type even when all goes well, so an Error line alone is no
  // sign of failure.
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "record"));
}

// The mode at the time the file arrives decides what happens to it, not the mode at the time of
// the stop.
TEST_F(RecorderTest, AVideoThatArrivesAfterSwitchingToPhotoModeIsDropped) {
  Tap("Canvas/PanelPhotoVideo/VideoToogle");
  Tap("Canvas/RecordButton");
  engine->RunFrames(30);
  // The stop and the switch in one frame: the file arrives in the next.
  recorder->RecordButton->Click();
  recorder->PhotoToogle->Click();
  EXPECT_EQ(recorder->State, CurrentState::Photo);
  engine->RunFrames(3);
  ASSERT_EQ(StopLines().size(), 1u);
  // The path is not empty, so the recording did finish; the closed panel and the empty album come
  // from the switch of mode, not from a failure.
  EXPECT_FALSE(StopLines()[0].empty());
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(FilesIn(Album()).empty());
}

// The first file is still being finished when the second recording starts, so the two must not
// share a path or any frames.
TEST_F(RecorderTest, StopThenStartAtOnceGivesTwoValidFiles) {
  Tap("Canvas/PanelPhotoVideo/VideoToogle");
  Tap("Canvas/RecordButton");
  engine->RunFrames(30);
  // Clicks the button directly because a tap takes an engine frame of its own, in which the first
  // file could arrive.
  recorder->RecordButton->Click();  // stop
  recorder->RecordButton->Click();  // and start again before the first file is there
  EXPECT_TRUE(recorder->IsRecording);
  engine->RunFrames(60);
  recorder->RecordButton->Click();
  engine->RunFrames(3);
  auto paths = StopLines();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_NE(paths[0], paths[1]);
  // 30 engine frames give about 15 video frames and 60 give about 30; the tolerance covers a frame
  // more or less at either end.
  EXPECT_NEAR(testing_support::ProbeVideo(paths[0]).frames, 16, 1);
  EXPECT_NEAR(testing_support::ProbeVideo(paths[1]).frames, 30, 1);
}

TEST_F(RecorderTest, AStartThatFailsStaysIdleSaysSoAndTheNextTapTriesAgain) {
  // A preset name that the encoder does not know makes the start fail.
  engine->settings().Set("recorder.preset", "no-such-preset");
  Tap("Canvas/PanelPhotoVideo/VideoToogle");
  Tap("Canvas/RecordButton");
  EXPECT_FALSE(recorder->IsRecording);
  EXPECT_EQ(NoticeShown(), "The video could not be recorded");
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "no-such-preset"));
  // Not locked in video mode; the notice goes after a while.
  Tap("Canvas/PanelPhotoVideo/PhotoToogle");
  // Mode buttons do nothing during a recording, so this change shows that the failed start left no
  // recording state behind.
  EXPECT_EQ(recorder->State, CurrentState::Photo);
  // Runs just past the notice's time, so it has to be gone.
  engine->RunFor(Recorder::kNoticeSeconds + 0.1);
  EXPECT_EQ(NoticeShown(), "");
  engine->settings().Set("recorder.preset", "ultrafast");
  Tap("Canvas/PanelPhotoVideo/VideoToogle");
  Tap("Canvas/RecordButton");
  EXPECT_TRUE(recorder->IsRecording);
}

TEST_F(RecorderTest, WithoutAMainCameraARecordingDoesNotStartAndLeavesNoWorkingFile) {
  // Switching the object off is enough: the recorder has to treat an inactive camera as no camera.
  engine->scenes().activeScene().FindRoot("Main Camera")->SetActive(false);
  Tap("Canvas/PanelPhotoVideo/VideoToogle");
  Tap("Canvas/RecordButton");
  EXPECT_FALSE(recorder->IsRecording);
  EXPECT_EQ(NoticeShown(), "The video could not be recorded");
  // The abandoned recording may still be winding up after the failed start. Listing the folder
  // before the count is back to zero could find its working file.
  engine->RunFrames(3);
  while (engine->media().recordingsInProgress() > 0) engine->Step();
  std::string error;
  auto* folder = engine->media().runFolder(platform::MediaServices::kRecordingsFolder, error);
  // The lock file belongs to the running engine's folder and stays; the second argument makes
  // hidden files show up in the list, so a left-over working file would be seen.
  EXPECT_EQ(FilesIn(folder->path(), true), std::vector<std::string>{".lock"});
  EXPECT_TRUE(StopLines().empty()) << "a start that failed has no stop";
}

TEST_F(RecorderTest, APhotoThatCannotBeWrittenIsReportedAndOpensNoPanel) {
  fs::create_directories(recorder->ScreenshotPath());  // a folder where the file should go
  Tap("Canvas/RecordButton");
  engine->RunFrames(5);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(NoticeShown(), "The photo could not be saved");
  // The canvas is disabled for the shot, so the failure path has to enable it again as well.
  EXPECT_TRUE(engine->scenes().activeScene().FindRoot("Canvas")->GetComponent<platform::Canvas>()->enabled());
}

TEST_F(RecorderTest, APhotoIsTakenEvenWithoutAnObjectNamedCanvas) {
  // Tap paths start with the name "Canvas", so after this change the button is clicked directly.
  engine->scenes().activeScene().FindRoot("Canvas")->set_name("Overlay");
  recorder->RecordButton->Click();
  ASSERT_TRUE(engine.StepUntil([this] { return PanelShown(); }, 20));
  EXPECT_TRUE(fs::exists(recorder->ScreenshotPath()));
}

// Neither failure may trap the user in the panel: it closes as it does after success, and only the
// notice and the log tell the difference.
TEST_F(RecorderTest, FailedSavesAndSharesStillCloseThePanelButSaySo) {
  TakePhoto();
  // The pictures folder is a file: the album cannot be made.
  fs::remove_all(pictures.path());
  // With a plain file in the folder's place, no album folder can be created under it.
  std::ofstream(pictures.path()) << "not a folder";
  Tap("Canvas/SharePanel/Save");
  ASSERT_TRUE(engine.StepUntil([this] { return !PanelShown(); }, 5));
  EXPECT_EQ(NoticeShown(), "Not saved to the gallery");
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "Not saved to the gallery: "));

  overlay.sharePanel->SetActive(true);
  // Takes away the capture itself, so the share has nothing to copy.
  fs::remove(recorder->ScreenshotPath());
  engine->Step();
  Tap("Canvas/SharePanel/Share");
  ASSERT_TRUE(engine.StepUntil([this] { return !PanelShown(); }, 5));
  EXPECT_EQ(NoticeShown(), "Could not share");
  EXPECT_TRUE(engine.Logged(platform::LogType::Error, "Could not share: "));
}

TEST_F(RecorderTest, ShareHandsOverACopyOfTheLatestCaptureAndBackClosesThePanel) {
  TakePhoto();
  Tap("Canvas/SharePanel/Share");
  ASSERT_TRUE(engine.StepUntil([this] { return !PanelShown(); }, 5));
  auto shares = Send({{"cmd", "shares"}});
  ASSERT_EQ(shares["shares"].size(), 1u);
  EXPECT_EQ(shares["shares"][0]["type"], "image/png");
  const std::string copy = shares["shares"][0]["path"];
  // The share gets a file of its own, so a later photo written to ScreenshotPath cannot change
  // what was handed over.
  EXPECT_NE(copy, recorder->ScreenshotPath());
  EXPECT_EQ(ReadAll(copy), ReadAll(recorder->ScreenshotPath()));
  // The first request emptied the list, so each later one reports only the shares made since.
  EXPECT_EQ(Send({{"cmd", "shares"}})["shares"].size(), 0u);

  Tap("Canvas/PanelPhotoVideo/VideoToogle");
  Record(60);
  ASSERT_TRUE(engine.StepUntil([this] { return PanelShown(); }, 5));
  Tap("Canvas/SharePanel/Share");
  engine->RunFrames(2);
  shares = Send({{"cmd", "shares"}});
  ASSERT_EQ(shares["shares"].size(), 1u);
  // The type follows the latest capture: the photo taken earlier must not be offered again.
  EXPECT_EQ(shares["shares"][0]["type"], "video/mp4");

  overlay.sharePanel->SetActive(true);
  engine->Step();
  Tap("Canvas/SharePanel/Back");
  EXPECT_FALSE(PanelShown());
}

// Nobody can press Save once the scene is gone, so the recording goes to the album by itself.
TEST_F(RecorderTest, LeavingTheSceneWhileRecordingPutsAValidVideoInTheAlbum) {
  Tap("Canvas/PanelPhotoVideo/VideoToogle");
  Tap("Canvas/RecordButton");
  engine->RunFrames(60);
  // This load takes place in a coming frame, unlike LoadSceneNow. The frames after it cover both
  // the change of scene and the finishing of the file. From then on recorder and overlay refer to
  // objects of a scene that has been left.
  engine->scenes().LoadScene("Elsewhere");
  engine->RunFrames(4);
  EXPECT_EQ(engine->scenes().activeSceneName(), "Elsewhere");
  ASSERT_EQ(FilesIn(Album()), std::vector<std::string>{"video1.mp4"});
  auto v = testing_support::ProbeVideo(Album() / "video1.mp4");
  ASSERT_TRUE(v.ok) << v.error;
  // 60 engine frames give 30 video frames, and one more for the frame in which the scene is left.
  EXPECT_NEAR(v.frames, 31, 1);
}

TEST_F(RecorderTest, QuittingWhileRecordingFinishesTheVideoIntoTheAlbum) {
  Tap("Canvas/PanelPhotoVideo/VideoToogle");
  Tap("Canvas/RecordButton");
  engine->RunFrames(30);
  // No engine frame follows, so Shutdown itself has to finish the file and move it into the album
  // before it returns.
  engine->Shutdown();
  ASSERT_EQ(FilesIn(Album()), std::vector<std::string>{"video1.mp4"});
  EXPECT_TRUE(testing_support::ProbeVideo(Album() / "video1.mp4").ok);
}

TEST_F(RecorderTest, TwentyPhotosAndFiveRecordingsLeaveTheRenderersObjectsAsTheyWere) {
  // One round before the count puts objects that are made on first use, and the photo kept for the
  // preview, into the baseline.
  TakePhoto();
  Tap("Canvas/SharePanel/Back");
  // The object count exists only on the GL renderer, so the test fails here with any other.
  auto* gl = dynamic_cast<platform::GlRenderer*>(&engine->renderer());
  ASSERT_TRUE(gl);
  engine->Step();
  const auto before = gl->liveObjects();
  for (int i = 0; i < 20; ++i) {
    TakePhoto();
    Tap("Canvas/SharePanel/Back");
  }
  Tap("Canvas/PanelPhotoVideo/VideoToogle");
  for (int i = 0; i < 5; ++i) {
    Record(10);
    ASSERT_TRUE(engine.StepUntil([this] { return PanelShown(); }, 5));
    Tap("Canvas/SharePanel/Back");
  }
  // Ends on a photo, as the baseline did. After a video the preview would hold a thumbnail
  // instead, and the two counts would not compare like with like.
  Tap("Canvas/PanelPhotoVideo/PhotoToogle");
  TakePhoto();
  Tap("Canvas/SharePanel/Back");
  engine->Step();
  EXPECT_EQ(gl->liveObjects(), before);
}

}  // namespace
