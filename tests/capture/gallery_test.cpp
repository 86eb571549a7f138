// The album scene "02_gallery_sample_offline", reached as the menu reaches
// it (through the scene loader), on the virtual clock: what it lists and in
// which order, thumbnails and placeholders, the full view of a photo and of
// a playing video, sharing, and the ways back.
#include <gtest/gtest.h>

#include <fstream>

#include "capture/gallery_album.h"
#include "capture/gallery_viewer.h"
#include "media_support.h"
#include "platform/driver/ui_driver.h"
#include "platform/ui/ui_system.h"
#include "platform/formats/image_codec.h"
#include "platform/driver/media_commands.h"
#include "platform/media/mp4_recorder.h"
#include "platform/media/video_player.h"
#include "shell/app_fixture.h"
#include "shell/loading_canvas.h"

namespace fs = std::filesystem;
using sculptora::GalleryAlbum;
using sculptora::GalleryViewer;

namespace {

// The three channels differ, so a thumbnail with red and blue swapped would fail the colour check.
constexpr uint8_t kPhotoColour[3] = {200, 120, 40};

// Made before the app's engine, which is given its place.
struct PicturesFolder {
  testing_support::TempDir pictures;
};

// PicturesFolder comes first in the base list because bases are built in that order: the folder
// must exist before AppTest's constructor receives settings that hold its path. Destruction runs
// the other way, so the folder also outlives the engine.
class GalleryTest : private PicturesFolder, public testing_support::AppTest {
 protected:
  GalleryTest() : AppTest(WithPictures()) {}
  platform::Settings WithPictures() {
    platform::Settings s;
    s.Set("gallery.pictures_dir", pictures.path().string());
    return s;
  }

  fs::path Album() const { return pictures.path() / "Sculptora"; }

  // Writes a PNG of one colour, 64 wide and 96 high. The name is taken as it is, so a test can
  // give valid picture data a hidden name and show that the name alone keeps it out of the album.
  void WritePhoto(const std::string& name) {
    std::vector<uint8_t> rgba(64 * 96 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
      rgba[i] = kPhotoColour[0], rgba[i + 1] = kPhotoColour[1], rgba[i + 2] = kPhotoColour[2], rgba[i + 3] = 255;
    platform::Bytes png = platform::EncodePngRgb(rgba.data(), 64, 96);
    fs::create_directories(Album());
    std::ofstream(Album() / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }

  // Makes a real video with the engine's own recorder, then copies it into the album under the
  // wanted name. Frame k is stamped k/30 seconds, so 30 frames make a video of one second.
  void WriteVideo(const std::string& name, int frames) {
    std::string path, error;
    // The callback writes to the local path, so it has to run before this function returns.
    auto recorder = platform::Mp4Recorder::Create(*engine, {}, [&](const std::string& p) { path = p; }, error);
    ASSERT_TRUE(recorder) << error;
    for (int k = 0; k < frames; ++k) {
      uint8_t* p = recorder->AcquireFrame();
      // Each frame is one flat grey, 8 levels brighter than the last. The value wraps to 0 at k =
      // 32, which does no harm as only the frame count and size matter here.
      std::fill(p, p + 720 * 1280 * 4, static_cast<uint8_t>(k * 8));
      recorder->CommitFrame(k / 30.0);
    }
    recorder->Dispose();
    // The callback that fills in path comes with an engine frame after Dispose. Without this step
    // the copy below could start from an empty path.
    engine->Step();
    fs::create_directories(Album());
    // This form of copy_file throws when the target exists, so each video in a test needs its own
    // name.
    fs::copy_file(path, Album() / name);
  }

  // Sets the write time back, because files written moments apart would not give a dependable
  // newest-first order. Call it before OpenGallery, once the file is there.
  void Age(const std::string& name, int minutes_ago) {
    fs::last_write_time(Album() / name, fs::file_time_type::clock::now() - std::chrono::minutes(minutes_ago));
  }

  // As the menu's FaceScan does: through the scene loader.
  void OpenGallery() {
    StartToMenu();
    sculptora::LoadingCanvas::Instance->LoadScene(std::string(sculptora::scene_names::kGallery), false);
    ASSERT_TRUE(engine.StepUntil([&] { return Active() == "02_gallery_sample_offline"; }, 60));
    engine->RunFrames(3);
    // Both pointers belong to the gallery scene and stay null until this point; do not use them
    // after a test has gone back to the menu.
    album = engine->scenes().FindFirst<GalleryAlbum>();
    viewer = engine->scenes().FindFirst<GalleryViewer>();
    ASSERT_TRUE(album && viewer);
    driver = std::make_unique<platform::UiDriver>(*engine);
    platform::AddMediaCommands(*driver, *engine);
  }

  platform::UiDriver::Json Send(const platform::UiDriver::Json& command) {
    return platform::UiDriver::Json::parse(driver->Handle(command.dump()));
  }
  // A failed ASSERT here only leaves this helper: the test is marked as failed but carries on with
  // its next line.
  void Tap(const std::string& path) {
    auto answer = Send({{"cmd", "tap"}, {"path", path}});
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  }
  // Gives null when the grid has no such tile. A tile scrolled out of view is still found, only
  // with its object inactive, which the scrolling test relies on.
  sculptora::GalleryTile* Tile(int i) {
    auto* o = engine->scenes().activeScene().FindRoot("Gallery")->Find("Grid/Content/Tile" + std::to_string(i));
    return o ? o->GetComponent<sculptora::GalleryTile>() : nullptr;
  }

  GalleryAlbum* album = nullptr;
  GalleryViewer* viewer = nullptr;
  std::unique_ptr<platform::UiDriver> driver;
};

TEST_F(GalleryTest, AnEmptyAlbumSaysSo) {
  OpenGallery();
  EXPECT_TRUE(album->items().empty());
  EXPECT_TRUE(album->EmptyNotice->activeSelf());
  EXPECT_TRUE(Send({{"cmd", "tap"}, {"text", "No photos or videos yet"}})["ok"].get<bool>());
  EXPECT_EQ(album->AlbumTitle->text, "Sculptora");
}

// Seven entries go into the album folder and three may be listed. The ages give the order Photo2,
// video1, Photo1, which is neither the alphabetical order nor its reverse, so sorting by name
// cannot pass.
TEST_F(GalleryTest, NewestFirstWithoutHiddenFilesVideosMarkedAndAPlaceholderForWhatDoesNotDecode) {
  WritePhoto("Photo1.png");
  WriteVideo("video1.mp4", 30);
  // Only the name says PNG. The entry must still be listed, with a placeholder and a warning in
  // the log.
  std::ofstream(Album() / "Photo2.png") << "not a picture";
  WritePhoto(".saving-AbCdEf");
  WritePhoto(".Photo7.png");
  // A folder with a picture's name, to show that the ending alone does not get an entry listed.
  fs::create_directories(Album() / "Photo9.png");
  std::ofstream(Album() / "notes.txt") << "text";
  Age("Photo1.png", 30);
  Age("video1.mp4", 20);
  Age("Photo2.png", 10);
  OpenGallery();
  ASSERT_EQ(album->items().size(), 3u);
  EXPECT_EQ(album->items()[0].path.filename(), "Photo2.png");
  EXPECT_EQ(album->items()[1].path.filename(), "video1.mp4");
  EXPECT_EQ(album->items()[2].path.filename(), "Photo1.png");
  EXPECT_FALSE(album->EmptyNotice->activeSelf());
  // The placeholder counts as a shown thumbnail, so the count reaches 3 although one file cannot
  // be decoded.
  ASSERT_TRUE(engine.StepUntil([&] { return album->thumbnailsShown() == 3; }, 20));
  EXPECT_EQ(Tile(0)->Thumbnail->texture->name(), "placeholder");
  EXPECT_FALSE(Tile(0)->PlayMark->activeSelf());
  EXPECT_TRUE(Tile(1)->PlayMark->activeSelf());
  EXPECT_TRUE(Tile(1)->Length->activeSelf());
  // 30 frames at 30 a second last one second.
  EXPECT_EQ(Tile(1)->LengthText->text, "0:01");
  EXPECT_EQ(Tile(2)->Thumbnail->texture->width(), album->ThumbnailSide);
  EXPECT_TRUE(testing_support::Near(testing_support::ColourAt(*Tile(2)->Thumbnail->texture, 0.5f, 0.5f), kPhotoColour, 2));
  // Three columns: the third tile is on the first row, right of the second.
  auto rect = [&](int i) { return engine->ui().FrameOf(Tile(i)->gameObject()).ScreenRect(); };
  // With two columns the tile of index 2 would start the second row, and this would fail.
  EXPECT_FLOAT_EQ(rect(1).y, rect(2).y);
  EXPECT_LT(rect(1).x, rect(2).x);
  EXPECT_TRUE(engine.Logged(platform::LogType::Warning, "Photo2.png"));
}

TEST_F(GalleryTest, ThumbnailsComeAFewPerFrame) {
  for (int i = 1; i <= 20; ++i) WritePhoto("Photo" + std::to_string(i) + ".png");
  OpenGallery();
  // OpenGallery has already run a few frames, so some thumbnails may be up; only the growth from
  // here on is measured.
  size_t before = album->thumbnailsShown();
  for (int frame = 0; frame < 10 && album->thumbnailsShown() < 20; ++frame) {
    engine->Step();
    // The subtraction is unsigned: if the count ever fell, the result would wrap to a huge number
    // and fail the check too.
    EXPECT_LE(album->thumbnailsShown() - before, static_cast<size_t>(GalleryAlbum::kThumbnailsPerFrame));
    before = album->thumbnailsShown();
  }
  EXPECT_EQ(album->thumbnailsShown(), 20u);
}

// 45 photos in three columns make 15 rows, so index 44 is the last tile of the last row. Between
// 13 and 29 tiles may be live: more than four full rows, but well short of the whole album.
TEST_F(GalleryTest, OnlyTheRowsInViewAreLiveAndScrollingBringsTheOthers) {
  for (int i = 1; i <= 45; ++i) WritePhoto("Photo" + std::to_string(i) + ".png");
  OpenGallery();
  const size_t live = album->tilesInView();
  EXPECT_GT(live, 12u);
  EXPECT_LT(live, 30u);
  EXPECT_FALSE(Tile(44)->gameObject().activeSelf());
  auto* scroll = engine->scenes().activeScene().FindRoot("Gallery")->Find("Grid")->GetComponent<platform::ScrollRect>();
  scroll->Scroll({0, 10000});  // to the end
  engine->Step();
  EXPECT_TRUE(Tile(44)->gameObject().activeSelf());
  EXPECT_FALSE(Tile(0)->gameObject().activeSelf());
  ASSERT_TRUE(engine.StepUntil([&] { return album->thumbnailsShown() == 45; }, 40));
  EXPECT_TRUE(Tile(44)->Thumbnail->texture);
}

TEST_F(GalleryTest, EachCaptureOpensFullSizeVideosPlayAndPauseAndBothShare) {
  WritePhoto("Photo1.png");
  WriteVideo("video1.mp4", 30);
  // Makes the photo the older one, so the video is Tile0 and the photo Tile1.
  Age("Photo1.png", 5);
  OpenGallery();
  engine->RunFrames(3);

  Tap("Gallery/Grid/Content/Tile0");  // the video, the newer one
  ASSERT_TRUE(viewer->isOpen());
  EXPECT_EQ(viewer->Title->text, "video1.mp4");
  engine->RunFrames(10);
  ASSERT_TRUE(viewer->player());
  EXPECT_TRUE(viewer->player()->playing());
  const int shown = viewer->player()->picturesShown();
  EXPECT_GT(shown, 3);
  Tap("Gallery/Viewer/PictureArea/PictureButton");
  EXPECT_FALSE(viewer->player()->playing());
  EXPECT_TRUE(viewer->PlayMark->activeSelf());
  // Comparing the picture count across ten frames shows that the playback itself stands still, not
  // just that the playing flag was cleared.
  const int paused = viewer->player()->picturesShown();
  engine->RunFrames(10);
  EXPECT_EQ(viewer->player()->picturesShown(), paused);
  Tap("Gallery/Viewer/PictureArea/PictureButton");
  EXPECT_TRUE(viewer->player()->playing());
  EXPECT_EQ(viewer->Picture->texture->width(), 720);
  Tap("Gallery/Viewer/Share");
  engine->Step();  // the copy is made on a worker
  auto shares = Send({{"cmd", "shares"}});
  ASSERT_EQ(shares["shares"].size(), 1u);
  EXPECT_EQ(shares["shares"][0]["type"], "video/mp4");
  Tap("Gallery/Viewer/ViewerBar/Back");
  EXPECT_FALSE(viewer->isOpen());
  // Closing the view must also let go of the player, or the video would go on behind the grid.
  EXPECT_FALSE(viewer->player());

  Tap("Gallery/Grid/Content/Tile1");
  engine->RunFrames(2);
  ASSERT_TRUE(viewer->Picture->texture);
  // 64 is the width of the file itself, so the viewer shows the full picture and not the grid's
  // thumbnail.
  EXPECT_EQ(viewer->Picture->texture->width(), 64);
  auto* fit = viewer->Picture->gameObject().GetComponent<platform::RectTransform>();
  EXPECT_NEAR(fit->sizeDelta.x / fit->sizeDelta.y, 64.0 / 96, 0.01);
  Tap("Gallery/Viewer/Share");
  engine->Step();
  // Asking for the shares also empties the list, so there is one entry here, not two.
  shares = Send({{"cmd", "shares"}});
  ASSERT_EQ(shares["shares"].size(), 1u);
  EXPECT_EQ(shares["shares"][0]["type"], "image/png");
  Tap("Gallery/Viewer/ViewerBar/Back");

  Tap("Gallery/TopBar/MenuBack");
  // Checked straight after the tap, before the scene has changed: a direct scene load would not
  // show this overlay.
  EXPECT_TRUE(sculptora::LoadingCanvas::Instance->LoadingImage->activeSelf()) << "through the loader's overlay";
  ASSERT_TRUE(engine.StepUntil([&] { return Active() == "Menu"; }, 60));
}

TEST_F(GalleryTest, TheBackKeyLeadsToTheMenuThroughTheLoader) {
  OpenGallery();
  PressBack();
  EXPECT_TRUE(sculptora::LoadingCanvas::Instance->LoadingImage->activeSelf());
  ASSERT_TRUE(engine.StepUntil([&] { return Active() == "Menu"; }, 60));
}

// Lengths round to the nearest second, so 0.6 gives 0:01, and a negative one counts as zero. Hours
// appear only when needed, and then the minutes get two digits: 3723 = 3600 + 2 * 60 + 3 gives
// 1:02:03.
TEST(GalleryListing, LengthsReadAsAClockWould) {
  EXPECT_EQ(sculptora::FormatLength(0), "0:00");
  EXPECT_EQ(sculptora::FormatLength(3.0), "0:03");
  EXPECT_EQ(sculptora::FormatLength(0.6), "0:01");
  EXPECT_EQ(sculptora::FormatLength(65), "1:05");
  EXPECT_EQ(sculptora::FormatLength(3723), "1:02:03");
  EXPECT_EQ(sculptora::FormatLength(-4), "0:00");
}

}  // namespace
