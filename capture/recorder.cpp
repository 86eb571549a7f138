/*
 * Turns taps on the record button into photo or video files and offers each result in a share
 * panel. A video runs from StartRecording to StopRecording; its finished path comes back through a
 * FileRoute to OnRecordStop, or goes to the album if the scene is ending. A photo is a coroutine
 * that hides the controls, renders the main camera, writes the file on a worker and then opens the
 * panel. Both paths rebind Share and Save to the new file and bump one serial, which discards
 * thumbnails of earlier captures.
 */
#include "capture/recorder.h"

#include "capture/capture_pictures.h"
#include "platform/engine/engine.h"
#include "platform/core/scope_guard.h"
#include "platform/core/worker_pool.h"
#include "platform/formats/image_codec.h"
#include "platform/media/camera_input.h"
#include "platform/media/media_services.h"
#include "platform/media/mp4_recorder.h"
#include "platform/media/realtime_clock.h"
#include "platform/media/thumbnails.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/engine/picture_renderer.h"
#include "platform/ui/ui_layout.h"

namespace sculptora {

using platform::WeakRef;

namespace {

// These texts serve twice: as the notice the user reads and as the start of the log line that adds
// the reason.
constexpr const char* kVideoFailed = "The video could not be recorded";
constexpr const char* kPhotoFailed = "The photo could not be saved";
constexpr const char* kSaveFailed = "Not saved to the gallery";
constexpr const char* kShareFailed = "Could not share";

// The first active object of that name, as a scene-wide search finds it.
platform::GameObject* FindActiveObject(platform::GameObject& object, const std::string& name) {
  // An inactive object rules out its whole subtree, so a match below it is not found. Parents are
  // tested before their children.
  if (!object.activeInHierarchy()) return nullptr;
  if (object.name() == name) return &object;
  for (const auto& child : object.children())
    if (auto* found = FindActiveObject(*child, name)) return found;
  return nullptr;
}

// The active scene is searched before the persistent one, so its object wins when both have the
// name.
platform::GameObject* FindActiveObject(platform::Engine& engine, const std::string& name) {
  for (platform::Scene* scene : {&engine.scenes().activeScene(), &engine.scenes().persistentScene()})
    for (const auto& root : scene->roots())
      if (auto* found = FindActiveObject(*root, name)) return found;
  return nullptr;
}

// Where a recording's file goes once it is finished: back to the recorder,
// or — when the recorder is gone with its scene — straight into the album.
struct FileRoute {
  // Weak, so a file that finishes after the recorder is gone calls nobody.
  WeakRef<Recorder> owner;
  platform::Engine* engine = nullptr;
  // Set in OnDestroyed. The recorder's completion callback shares this route, so it sees the
  // change although it was made earlier.
  bool save_on_finish = false;

  // An empty path means that no video was produced.
  void Finished(const std::string& path) {
    if (!save_on_finish) {
      if (owner) owner->OnRecordStop(path);
      return;
    }
    engine->log().Error("stop: " + path);
    if (path.empty()) return;
    // A local copy lets the callback capture the engine itself and not this route, which may be
    // gone when the save ends.
    platform::Engine* e = engine;
    e->media().gallery().Save(path, Recorder::kAlbum, Recorder::kVideoPattern, platform::MediaKind::kVideo,
                              [e](const platform::GallerySaveResult& r) {
                                if (!r.error.empty()) e->log().Error("The video was not saved to the gallery: " + r.error);
                                else e->log().Info("The video was saved to the gallery as " + r.saved.string());
                              });
  }
};

}  // namespace

// What one running video owns. It is stored in recording_ only when complete, so code that finds
// it set can use its parts without testing them.
struct Recorder::Recording {
  std::shared_ptr<platform::RealtimeClock> clock;
  std::shared_ptr<platform::Mp4Recorder> videoRecorder;
  std::unique_ptr<platform::CameraInput> cameraInput;
  std::shared_ptr<FileRoute> route;
};

// Copies the scene fields one by one; recording_ is a shared pointer, and copying it would make
// two components own one video. A new scene field has to be added here as well.
Recorder::Recorder(const Recorder& other)
    : ComponentBase(other),
      RecordButton(other.RecordButton),
      State(other.State),
      ActiveRecord(other.ActiveRecord),
      UnActiveRecord(other.UnActiveRecord),
      Share(other.Share),
      Save(other.Save),
      Back(other.Back),
      PhotoToogle(other.PhotoToogle),
      VideoToogle(other.VideoToogle),
      SharePanel(other.SharePanel),
      PreviewTexture(other.PreviewTexture),
      Panel(other.Panel),
      Notice(other.Notice),
      NoticeText(other.NoticeText) {}

void Recorder::CleanUpAfterEarlierRuns(platform::Engine& engine) {
  const int files = engine.media().RemoveEarlierRuns();
  const int saves = engine.media().gallery().RemoveUnfinished(kAlbum);
  if (files + saves > 0)
    engine.log().Info("Removed " + std::to_string(files) + " working files and " + std::to_string(saves) +
                      " unfinished gallery saves of earlier runs");
}

std::string Recorder::ScreenshotPath() const {
  // The file name starts with its own slash, so plain joining gives a full path. The name is
  // fixed, so each photo replaces the one before.
  return engine().system().persistentDataPath + kScreenshotFile;
}

// ---- scene start and the mode buttons ----------------------------------------------

void Recorder::Start() {
  if (RecordButton) RecordButton->onClick.AddListener([self = WeakRef<Recorder>(this)] {
    if (self) self->OnClick();
  });
  if (Back) Back->onClick.AddListener([self = WeakRef<Recorder>(this)] {
    // Back only hides the panel; it neither saves nor deletes the capture.
    if (self && self->SharePanel) self->SharePanel->SetActive(false);
  });
  if (PhotoToogle) PhotoToogle->onClick.AddListener([self = WeakRef<Recorder>(this)] {
    if (self) self->SetMode(CurrentState::Photo, kPhotoHighlight);
  });
  if (VideoToogle) VideoToogle->onClick.AddListener([self = WeakRef<Recorder>(this)] {
    if (self) self->SetMode(CurrentState::Video, kVideoHighlight);
  });
}

void Recorder::SetMode(CurrentState state, platform::Vec2 highlight) {
  if (IsRecording) return;  // the mode cannot change while a video runs
  State = state;
  if (Panel) Panel->anchoredPosition = highlight;
}

void Recorder::OnClick() {
  // Record leaves State alone, so one tap runs only one of these two branches.
  if (State == CurrentState::Video) Record();
  if (State == CurrentState::Photo) {
    // One photo at a time: a second tap while one is being written would
    // replace the file the first one's panel offers.
    if (photo_task_.running()) return;
    // The photo takes several frames and the mode may change meanwhile; InitButtonsPhoto looks at
    // this copy.
    photo_tap_state_ = State;
    photo_task_ = StartTask(TakeScreenshotAndSave());
  }
}

// ---- video -------------------------------------------------------------------

void Recorder::Record() {
  if (IsRecording) StopRecording();
  else StartRecording();
}

void Recorder::StartRecording() {
  engine().log().Error("record");
  // Built in a local and moved into recording_ at the end, so an early return leaves the recorder
  // idle.
  auto recording = std::make_shared<Recording>();
  recording->clock = std::make_shared<platform::RealtimeClock>(engine().time());
  auto route = std::make_shared<FileRoute>();
  route->owner = this;
  route->engine = &engine();
  platform::VideoFormat format;  // 720 x 1280, 30 fps, no sound, 5,909,760 bit/s, key frames every 3 s
  std::string error;
  // The callback holds the route by shared pointer, which keeps it alive until the file is
  // finished, even after recording_ is reset.
  recording->videoRecorder = platform::Mp4Recorder::Create(
      engine(), format, [route](const std::string& path) { route->Finished(path); }, error);
  if (!recording->videoRecorder) return RecordingFailed(error);
  std::vector<WeakRef<platform::Camera>> cameras;
  if (platform::Camera* main = platform::Camera::Main(engine())) cameras.emplace_back(main);
  recording->cameraInput =
      platform::CameraInput::Create(engine(), recording->videoRecorder, recording->clock, cameras, error);
  if (!recording->cameraInput) {
    // Cancelled, not disposed of: Dispose is the call that finishes a file, and this recorder has
    // no camera input to make one from.
    recording->videoRecorder->Cancel();
    return RecordingFailed(error);
  }
  recording->route = route;
  recording_ = std::move(recording);
  IsRecording = true;
  ShowRecordPicture(ActiveRecord);
}

void Recorder::StopRecording() {
  IsRecording = false;
  // IsRecording is a public field, so it alone does not prove that a recording exists.
  if (recording_) {
    recording_->cameraInput.reset();  // no more frames
    recording_->videoRecorder->Dispose();  // finishes the file; OnRecordStop follows
    recording_.reset();
  }
  ShowRecordPicture(UnActiveRecord);
}

// The user sees the short fixed text; the technical reason goes to the log only.
void Recorder::RecordingFailed(const std::string& why) {
  engine().log().Error(std::string(kVideoFailed) + ": " + why);
  ShowNotice(kVideoFailed);
}

void Recorder::ShowRecordPicture(const std::string& picture) {
  if (!RecordButton) return;
  if (auto* image = RecordButton->gameObject().GetComponent<platform::Image>()) image->sprite = picture;
}

void Recorder::OnRecordStop(std::string path) {
  engine().log().Error("stop: " + path);
  if (path.empty()) {
    ShowNotice(kVideoFailed);  // the reason is in the log already
    return;
  }
  if (State != CurrentState::Video) return;
  // Without a panel there is nobody to ask, so the video goes straight into the album.
  if (!SharePanel) {
    SaveFile(path, kVideoPattern, true);
    return;
  }
  // If this video gets serial 4 and another capture makes it 5 before the thumbnail arrives, the
  // callback compares 5 with 4 and drops the picture.
  const int serial = ++capture_serial_;
  // Clears the previous capture's picture, since the panel opens below without waiting for the
  // thumbnail.
  ShowPreview(nullptr);
  platform::MakeVideoThumbnail(engine(), path, kThumbnailSeconds, {},
                               [self = WeakRef<Recorder>(this), serial](const platform::Thumbnail& t) {
                                 if (!self || self->capture_serial_ != serial) return;
                                 if (!t.picture)
                                   self->engine().log().Warning("No thumbnail of the video: " + t.error);
                                 self->ShowPreview(t.picture ? t.picture : PlaceholderPicture());
                               });
  SharePanel->SetActive(true);
  if (Share) {
    // Listeners add up, so without this a tap would also share the captures offered earlier.
    Share->onClick.RemoveAllListeners();
    Share->onClick.AddListener([self = WeakRef<Recorder>(this), path] {
      if (self) self->ShareFile(path);
    });
  }
  if (Save) {
    Save->onClick.RemoveAllListeners();
    // The path is captured by value, so the button keeps acting on this file whatever is recorded
    // later.
    Save->onClick.AddListener([self = WeakRef<Recorder>(this), path] {
      if (self) self->SaveFile(path, kVideoPattern, true);
    });
  }
}

// ---- photo -------------------------------------------------------------------

platform::Task Recorder::TakeScreenshotAndSave() {
  co_await platform::NextFrame();
  WeakRef<platform::Canvas> canvas;
  // The first active match decides: if that object has no Canvas component, nothing is hidden.
  if (platform::GameObject* object = FindActiveObject(engine(), "Canvas"))
    canvas = object->GetComponent<platform::Canvas>();
  if (canvas) canvas->set_enabled(false);
  // The controls come back however the photo ends, even if this task is
  // destroyed at a wait.
  platform::ScopeGuard show_controls([canvas] {
    if (canvas) canvas->set_enabled(true);
  });
  // The picture is taken after the frame in which the canvas was switched off.
  co_await platform::EndOfFrame();

  const int width = engine().screen().width(), height = engine().screen().height();
  std::shared_ptr<platform::Texture2D> picture;
  std::string why;
  platform::Camera* camera = platform::Camera::Main(engine());
  // Each step that cannot go on leaves its reason in why and picture null; the test below covers a
  // render that returned nothing.
  if (!camera) why = "there is no main camera";
  else if (!platform::EnsurePictureRenderer(engine())) why = "there is nothing to render with";
  else picture = engine().renderer().RenderCameras(engine(), {camera}, width, height);
  if (!picture && why.empty()) why = "the camera's picture could not be read";

  // Encoding and writing take a while at this size: on a worker.
  auto written = std::make_shared<std::optional<std::string>>();  // the error, empty when written
  // Three states: no value while the worker is busy, an empty string on success, otherwise the
  // error. It is shared, so it outlives this coroutine if the task is destroyed during the wait.
  if (picture) {
    platform::MainThreadQueue::Job job = engine().mainThread().BeginJob();
    // The job captures what it needs by value and not this component, so the recorder may go away
    // while the file is being written.
    engine().media().workers().Run([job, picture, written, path = ScreenshotPath()] {
      platform::Bytes png = platform::EncodePngRgb(picture->pixels().data(), picture->width(), picture->height());
      std::string error;
      if (png.empty()) error = "the picture could not be encoded";
      else if (!platform::WriteFileAtomically(path, png.data(), png.size())) error = "cannot write " + path;
      // The result is handed over through the main thread's queue, so the worker does not set the
      // value that the coroutine polls.
      job.Complete([written, error] { *written = error; });
    });
    // A named awaiter: GCC 12 destroys a temporary one holding a capturing
    // lambda twice.
    platform::WaitUntil until_written{[written] { return written->has_value(); }};
    co_await until_written;
    why = **written;
  }
  // Render and write failures meet here. Returning runs the guard, which brings the controls back.
  if (!why.empty()) {
    engine().log().Error(std::string(kPhotoFailed) + ": " + why);
    ShowNotice(kPhotoFailed);
    co_return;
  }
  // Makes a video thumbnail still on its way stale, so it cannot replace this photo in the
  // preview.
  ++capture_serial_;
  ShowPreview(picture);
  // Brings the controls back before the panel opens, without waiting for the coroutine to end.
  show_controls.Fire();
  if (SharePanel) SharePanel->SetActive(true);
  InitButtonsPhoto();
}

void Recorder::InitButtonsPhoto() {
  // The mode of the tap that took this photo, not the mode now: the panel
  // shows this photo, so Share and Save must act on it.
  if (photo_tap_state_ != CurrentState::Photo) return;
  const std::string path = ScreenshotPath();
  if (Share) {
    // Drops the handlers of the previous capture, which may have been a video with another path
    // and pattern.
    Share->onClick.RemoveAllListeners();
    Share->onClick.AddListener([self = WeakRef<Recorder>(this), path] {
      if (self) self->ShareFile(path);
    });
  }
  if (Save) {
    Save->onClick.RemoveAllListeners();
    Save->onClick.AddListener([self = WeakRef<Recorder>(this), path] {
      if (self) self->SaveFile(path, kPhotoPattern, false);
    });
  }
}

void Recorder::ShowPreview(std::shared_ptr<platform::Texture2D> picture) {
  if (!PreviewTexture) return;
  PreviewTexture->texture = picture;
  // Null hides the preview, so no stale picture or empty frame shows while a thumbnail is being
  // made.
  PreviewTexture->gameObject().SetActive(picture != nullptr);
  if (picture) FitInParent(*PreviewTexture, picture->width(), picture->height());
}

// ---- share and save ------------------------------------------------------------------

void Recorder::ShareFile(const std::string& path) {
  // Both outcomes close the panel; a failure also shows the notice. If the recorder is gone, the
  // result is ignored.
  engine().media().shareSheet().Share(path, [self = WeakRef<Recorder>(this)](bool shared, const std::string& error) {
    if (!self) return;
    if (shared) self->OnShare();
    else self->OnShareFailed(error);
  });
}

void Recorder::SaveFile(const std::string& path, const char* pattern, bool video) {
  // The pattern gives the name in the album, with {0} standing for the number; the flag tells the
  // gallery which kind of media it gets.
  engine().media().gallery().Save(path, kAlbum, pattern, video ? platform::MediaKind::kVideo : platform::MediaKind::kImage,
                                  [self = WeakRef<Recorder>(this)](const platform::GallerySaveResult& r) {
                                    if (!self) return;
                                    if (r.error.empty())
                                      self->engine().log().Info("Saved to the gallery as " + r.saved.string());
                                    self->OnSaved(r.error);
                                  });
}

void Recorder::OnShare() {
  if (SharePanel) SharePanel->SetActive(false);
}

void Recorder::OnShareFailed(const std::string& error) {
  engine().log().Error(std::string(kShareFailed) + ": " + error);
  ShowNotice(kShareFailed);
  // Closes the panel just as a successful share does.
  OnShare();
}

// An empty error means the save worked; the panel closes either way.
void Recorder::OnSaved(std::string error) {
  if (SharePanel) SharePanel->SetActive(false);
  if (error.empty()) return;
  engine().log().Error(std::string(kSaveFailed) + ": " + error);
  ShowNotice(kSaveFailed);
}

void Recorder::ShowNotice(const std::string& text) {
  if (NoticeText) NoticeText->text = text;
  if (!Notice) return;
  Notice->SetActive(true);
  // Restarts the countdown, so an earlier notice's timer cannot hide this one before its 3 seconds
  // are up.
  notice_timer_.Stop();
  // Holds the notice weakly, as it may be destroyed before the time is up.
  notice_timer_ = Invoke([notice = Notice] {
    if (notice) notice->SetActive(false);
  }, kNoticeSeconds);
}

// ---- leaving -------------------------------------------------------------------

void Recorder::OnDestroyed() {
  if (!IsRecording) return;
  // The video would be lost with the scene: it is finished and goes into
  // the album; its completion no longer comes here.
  if (recording_) recording_->route->save_on_finish = true;
  // Must come after the route is switched: Dispose in here finishes the file, and the route
  // decides then where it goes.
  StopRecording();
}

}  // namespace sculptora
