// Recorder: photos and videos of the AR view. In photo mode a tap on the
// record button saves a picture of the main camera's view (without the
// on-screen controls) to "/CameraScreenshot.png"; in video mode one tap
// starts and the next stops a video of it. After each capture the share
// panel previews it and offers to share it or to save it into the gallery
// album "Sculptora" (Photo{0}.png, video{0}.mp4, the smallest free number).
//
// What it adds to the plain behaviour, each for a failure a user would
// otherwise not see or would lose work to:
// - a recording counts as running only once its recorder and camera input
//   exist; a start that fails stays idle and says so on the notice line,
//   as does a recording that fails later;
// - the "Canvas" comes back whatever happens during a photo; a photo that
//   cannot be written is reported and opens no share panel;
// - Share and Save always act on the capture the panel previews;
// - a failed save or share still closes the panel, but says so;
// - leaving the scene (or quitting) while recording finishes the video and
//   saves it into the album, and nothing calls back into a gone recorder.
#pragma once

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/ui/widgets.h"

namespace platform {
class CameraInput;
class Mp4Recorder;
class RealtimeClock;
}  // namespace platform

namespace sculptora {

enum class CurrentState { Photo = 0, Video = 1 };

class Recorder : public platform::ComponentBase<Recorder> {
 public:
  // Set in the scene.
  platform::WeakRef<platform::Button> RecordButton;
  CurrentState State = CurrentState::Photo;
  std::string ActiveRecord;    // record-button picture while recording
  std::string UnActiveRecord;  // and when not
  platform::WeakRef<platform::Button> Share;
  platform::WeakRef<platform::Button> Save;
  platform::WeakRef<platform::Button> Back;
  platform::WeakRef<platform::Button> PhotoToogle;
  platform::WeakRef<platform::Button> VideoToogle;
  platform::WeakRef<platform::GameObject> SharePanel;
  platform::WeakRef<platform::RawImage> PreviewTexture;
  platform::WeakRef<platform::RectTransform> Panel;
  bool IsRecording = false;
  // The notice line that tells what went wrong, and its text.
  platform::WeakRef<platform::GameObject> Notice;
  platform::WeakRef<platform::Text> NoticeText;

  static constexpr const char* kAlbum = "Sculptora";
  static constexpr const char* kPhotoPattern = "Photo{0}.png";
  static constexpr const char* kVideoPattern = "video{0}.mp4";
  static constexpr const char* kScreenshotFile = "/CameraScreenshot.png";
  static constexpr platform::Vec2 kPhotoHighlight{52.9f, 191};
  static constexpr platform::Vec2 kVideoHighlight{-38, 191};
  static constexpr double kThumbnailSeconds = 1.0;
  static constexpr float kNoticeSeconds = 3.0f;

  Recorder() = default;
  // A template copy has its scene fields and no recording of its own.
  Recorder(const Recorder& other);

  void OnClick();
  void Record();
  platform::Task TakeScreenshotAndSave();
  void InitButtonsPhoto();
  void OnRecordStop(std::string path);
  void OnShare();
  void OnSaved(std::string error);

  void Start() override;
  void OnDestroyed() override;

  // At app start: removes what earlier runs left behind — working videos,
  // share copies, and saves into the album that were killed part-way.
  static void CleanUpAfterEarlierRuns(platform::Engine& engine);

  // The full path of "/CameraScreenshot.png" in the persistent data folder.
  std::string ScreenshotPath() const;
  void ShowNotice(const std::string& text);

 private:
  struct Recording;  // recorder, camera input, clock, where the file goes
  void StartRecording();
  void StopRecording();
  void RecordingFailed(const std::string& why);
  void ShowRecordPicture(const std::string& picture);
  void ShowPreview(std::shared_ptr<platform::Texture2D> picture);
  void ShareFile(const std::string& path);
  void SaveFile(const std::string& path, const char* pattern, bool video);
  void OnShareFailed(const std::string& error);
  void SetMode(CurrentState state, platform::Vec2 highlight);

  std::shared_ptr<Recording> recording_;
  CurrentState photo_tap_state_ = CurrentState::Photo;
  platform::TaskHandle photo_task_;
  platform::TaskHandle notice_timer_;
  // Bumped per capture, so a thumbnail arriving late previews nothing else.
  int capture_serial_ = 0;
};

}  // namespace sculptora
