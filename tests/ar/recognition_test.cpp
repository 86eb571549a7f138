// Image recognition on pictures whose true camera pose is known: the test
// room's swaying phone and the bundled hand-held video's path.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "ar/ar_test_support.h"
#include "platform/ar/vision/image_recognizer.h"
#include "platform/ar/vision/opencv_setup.h"
#include "platform/ar/vision/pose_math.h"
#include "platform/ar/vision/test_room.h"

using namespace platform::ar;
using namespace platform::ar::vision;

namespace {

// Renders the test room from a chosen camera pose and hands the picture to the recognizer, so each
// answer can be checked against the pose it was drawn from. The recognizer remembers the previous
// picture, so the order of the See calls is part of each test.
class Recognition : public ::testing::Test {
 protected:
  Recognition() : db(ar_testing::SampleTargets()) {
    ConfigureOpenCv();
    std::vector<RoomCard> cards;
    // A result that converts to true carries an error, hence EXPECT_FALSE for success.
    EXPECT_FALSE(RoomCardsFromDatabase(db, cards));
    room = std::make_unique<TestRoom>(std::move(cards));
    std::vector<TargetModel> models;
    for (size_t i = 0; i < db.targets.size(); ++i) {
      TargetModel m;
      // Targets and entries are parallel lists: entry i belongs to target i.
      EXPECT_FALSE(BuildTargetModel(db.targets[i], db.entries[i], m));
      models.push_back(std::move(m));
    }
    recognizer = std::make_unique<ImageRecognizer>(std::move(models));
  }

  const TargetObservation& See(const Pose& camera) {
    room->Render(camera, k, bgr);
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    // Index 0 is the first target of the database, the same card that the tests look up as card 0
    // of the room.
    return recognizer->Process(gray, k)[0];
  }

  TargetDatabase db;
  std::unique_ptr<TestRoom> room;
  std::unique_ptr<ImageRecognizer> recognizer;
  CameraIntrinsics k = TestRoom::PhoneCamera();
  cv::Mat bgr, gray;
};

TEST_F(Recognition, TheCardOnTheFloorIsFoundAtOnceThenFollowedWithItsTruePose) {
  for (int i = 0; i < 20; ++i) {
    Pose camera = TestRoom::SwayPose(i / 30.0);
    const TargetObservation& o = See(camera);
    ASSERT_EQ(o.kind, i == 0 ? ObservationKind::kDetected : ObservationKind::kTracked)
        << "frame " << i;
    // The camera's pose maps camera to world. Its inverse times the card's pose therefore gives
    // the card as seen from the camera, the same frame that the observation uses.
    Pose truth = camera.Inverse() * room->cards()[0].world_from_card;
    EXPECT_LT(RotationErrorDegrees(truth.rotation, o.camera_from_target.rotation), 1.0)
        << "frame " << i;
    // The allowed error grows with distance: 1 % is 15 mm for a card 1.5 m away.
    EXPECT_LT(glm::length(truth.position - o.camera_from_target.position),
              0.01 * glm::length(truth.position))
        << "frame " << i;
  }
  EXPECT_FALSE(recognizer->lastStats().ran_detection) << "a followed card needs no feature search";
}

TEST_F(Recognition, ViewsWithoutTheCardFindNothing) {
  // The hand-held path looks at the walls and the far floor in its middle.
  for (double t = 4.8; t < 7.0; t += 0.25) {
    Pose camera = TestRoom::HandHeldPose(t);
    ASSERT_FALSE(room->CardInView(0, camera, k));
    EXPECT_EQ(See(camera).kind, ObservationKind::kNone) << "at " << t << " s";
  }
}

TEST_F(Recognition, TheCardIsFoundAgainWhenItComesBackIntoView) {
  See(TestRoom::HandHeldPose(0));
  // This view ends the tracking begun at 0 s, and its own result is left unchecked. The next call
  // must report nothing, and the return at 9 s must count as a new detection, not as continued
  // tracking.
  See(TestRoom::HandHeldPose(5.8));
  EXPECT_EQ(See(TestRoom::HandHeldPose(5.8)).kind, ObservationKind::kNone);
  EXPECT_EQ(See(TestRoom::HandHeldPose(9.0)).kind, ObservationKind::kDetected);
}

TEST(TestRoomPaths, TheHandHeldPathShowsTheCardFirstLeavesItForTwoSecondsAndComesBack) {
  TestRoom room({{"card", cv::Mat(105, 148, CV_8UC3, cv::Scalar::all(200)), 0.148, 0.105, {}}});
  CameraIntrinsics k = TestRoom::PhoneCamera();
  int first_in = -1, longest_out = 0, out = 0, back_after = -1;
  for (int i = 0; i < 360; ++i) {
    bool in = room.CardInView(0, TestRoom::HandHeldPose(i / 30.0), k);
    if (in && first_in < 0) first_in = i;
    // Counts the current run of frames without the card and starts again at 0 when it is seen. If
    // frames 140 to 209 lacked it, the run would reach 70, and frame 210 would become back_after
    // because 70 is at least 60, two seconds at 30 frames per second.
    out = in ? 0 : out + 1;
    longest_out = std::max(longest_out, out);
    if (in && longest_out >= 60 && back_after < 0) back_after = i;
  }
  EXPECT_EQ(first_in, 0) << "in view from the first frame";
  EXPECT_GE(longest_out, 60) << "out of view for two seconds or more";
  EXPECT_GT(back_after, 0) << "and back afterwards";
  for (int i = 0; i < 300; ++i)
    EXPECT_TRUE(room.CardInView(0, TestRoom::SwayPose(i / 30.0), k)) << i;
}

TEST(TestRoomPaths, TheBundledVideosGroundTruthIsThePathItWasFilmedOn) {
  std::ifstream in(std::string(SCULPTORA_STREAMING_ASSETS) + "/ar/printed-card.json");
  ASSERT_TRUE(in);
  auto truth = nlohmann::json::parse(in);
  EXPECT_EQ(truth["fps"], 30);
  EXPECT_EQ(truth["intrinsics"]["width"], 720);
  EXPECT_EQ(truth["intrinsics"]["height"], 1280);
  ASSERT_EQ(truth["frames"].size(), 360u);
  // The first frame, one from the middle and the last of the 360 are compared.
  for (int i : {0, 100, 359}) {
    Pose p = TestRoom::HandHeldPose(i / 30.0);
    const auto& f = truth["frames"][static_cast<size_t>(i)];
    EXPECT_NEAR(f["position"][0].get<double>(), p.position.x, 1e-6);
    EXPECT_NEAR(f["position"][2].get<double>(), p.position.z, 1e-6);
    // The file stores the rotation with w first, so element 0 is compared with w.
    EXPECT_NEAR(f["rotation"][0].get<double>(), p.rotation.w, 1e-6);
  }
}

}  // namespace

namespace {

// Keys are paths relative to the folder, so the outputs of two runs in different folders can be
// matched by name.
std::map<std::string, platform::Bytes> Files(const std::filesystem::path& dir) {
  std::map<std::string, platform::Bytes> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      out[std::filesystem::relative(e.path(), dir).string()] = *platform::ReadFileBytes(e.path());
  return out;
}

TEST(ArTool, TwoRunsWriteTheSameCardsDatabaseAndVideo) {
  testing_support::TempDir dir;
  for (const char* run : {"a", "b"}) {
    std::string out = (dir.path() / run).string();
    // The two steps are joined with &&, so a failure of either gives a non-zero status. The video
    // step reads the database that the samples step has just written, and 12 frames keep it short.
    std::string command = std::string(SCULPTORA_AR_TOOL) + " samples " + out +
                          "/Quormel/Velcastrum " + out + "/cards >/dev/null && " +
                          SCULPTORA_AR_TOOL + " video " + out + "/Quormel/Velcastrum " + out +
                          "/ar/printed-card.mp4 12 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  auto a = Files(dir.path() / "a"), b = Files(dir.path() / "b");
  ASSERT_EQ(a.size(), 6u);  // two PDFs, the list, the data, the video and its ground truth
  // Looking up a name that b lacks yields empty bytes, so a non-empty file written by the first
  // run alone fails the comparison.
  for (const auto& [name, bytes] : a) EXPECT_TRUE(b[name] == bytes) << name;
  // The first frames' truth is that of the bundled video.
  auto sidecar = nlohmann::json::parse(a["ar/printed-card.json"]);
  EXPECT_EQ(sidecar["frames"].size(), 12u);
  EXPECT_TRUE(sidecar["frames"][0]["card_in_view"]);
}

}  // namespace
