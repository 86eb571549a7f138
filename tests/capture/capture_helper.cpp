// Helper for the tests that need a second process: racing saves, a save or
// a recording killed part-way, and a recording whose file hits the
// file-size limit.
//   capture_helper race-save SOURCE ALBUM COUNT     prints each saved name
//   capture_helper hold-save SOURCE ALBUM           prints "copying", then waits to be killed
//   capture_helper kill-recording DATA_DIR          prints "recording", then waits to be killed
//   capture_helper fsize-recording DATA_DIR PICTURES_DIR LIMIT_BYTES
//                                                    records 3 s in the AR overlay, prints a JSON line
//   capture_helper no-gl DATA_DIR                   a photo and a video where GL cannot be had,
//                                                    prints a JSON line
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "capture/recorder.h"
#include "media_support.h"
#include "platform/engine/engine.h"
#include "platform/media/gallery_saver.h"
#include "platform/media/mp4_recorder.h"
#include "platform/render/camera.h"
#include "platform/ui/widgets.h"
#include "scenes/capture_overlay.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::unique_ptr<platform::Engine> MakeEngine(const std::string& data, platform::Settings settings = {}) {
  platform::EngineOptions options;
  options.data_dir = data;
  options.streaming_assets_dir = data + "/streaming";
  options.settings = std::move(settings);
  options.clock = platform::FrameClock::Mode::kVirtual;
  options.log_to_stderr = false;
  return std::make_unique<platform::Engine>(std::move(options));
}

int RaceSave(const char* source, const char* album, int count) {
  for (int i = 0; i < count; ++i) {
    auto r = platform::GallerySaver::SaveNow(source, album, "Photo{0}.png");
    if (!r.error.empty()) {
      Say("error " + r.error);
      return 1;
    }
    Say(r.saved.filename().string());
  }
  return 0;
}

int HoldSave(const char* source, const char* album) {
  platform::GallerySaver::SaveNow(source, album, "Photo{0}.png", [](uint64_t) {
    Say("copying");
    for (;;) ::pause();
  });
  return 1;
}

int KillRecording(const std::string& data) {
  auto engine = MakeEngine(data);
  std::string error;
  auto recorder = platform::Mp4Recorder::Create(*engine, {}, nullptr, error);
  if (!recorder) {
    Say("error " + error);
    return 1;
  }
  for (int i = 0; i < 30; ++i) {
    uint8_t* p = recorder->AcquireFrame();
    std::memset(p, i * 8, 720 * 1280 * 4);
    recorder->CommitFrame(i / 30.0);
  }
  Say("recording");
  for (;;) ::pause();
}

int FileSizeRecording(const std::string& data, const std::string& pictures, long limit) {
  // Past the limit a write fails with EFBIG instead of killing the process.
  ::signal(SIGXFSZ, SIG_IGN);
  platform::Settings settings;
  settings.Set("gallery.pictures_dir", pictures);
  auto engine = MakeEngine(data, settings);
  std::vector<std::string> errors;
  engine->log().Subscribe([&errors](const std::string& m, const std::string&, platform::LogType t) {
    if (t == platform::LogType::Error) errors.push_back(m);
  });
  sculptora::Recorder* recorder = nullptr;
  engine->scenes().Register("Capture", [&recorder](platform::Engine& e) {
    recorder = sculptora::scenes::AddCaptureOverlay(e, testing_support::BuildKnownColourScene(e)).recorder;
  });
  engine->scenes().LoadSceneNow("Capture");
  engine->Step();
  rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  ::setrlimit(RLIMIT_FSIZE, &rl);
  // A busy picture, so the file grows during the recording, not only at its end.
  auto* camera = platform::Camera::Main(*engine);
  int frame = 0;
  engine->AddFrameHook(platform::FrameStage::kPreUpdate, [camera, &frame] {
    ++frame;
    camera->backgroundColor = {(frame * 37 % 255) / 255.0f, (frame * 91 % 255) / 255.0f, (frame * 13 % 255) / 255.0f, 1};
    camera->transform().SetLocalEulerAngles({0, 0, frame * 7.0f});
  });
  recorder->State = sculptora::CurrentState::Video;
  recorder->RecordButton->Click();
  const bool started = recorder->IsRecording;
  engine->RunFrames(180);
  recorder->RecordButton->Click();
  std::string stop_line;
  for (int i = 0; i < 600 && stop_line.empty(); ++i) {
    engine->Step();
    for (const auto& e : errors)
      if (e.rfind("stop: ", 0) == 0) stop_line = e;
  }
  nlohmann::json out = {{"started", started},
                        {"stop", stop_line},
                        {"notice", recorder->NoticeText ? recorder->NoticeText->text : ""},
                        {"noticeShown", recorder->Notice && recorder->Notice->activeSelf()},
                        {"errors", errors}};
  Say(out.dump());
  return 0;
}

// No EGL vendor can be found, so no GL context can be made.
int WithoutGl(const std::string& data) {
  ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
  ::setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
  auto engine = MakeEngine(data);
  sculptora::Recorder* recorder = nullptr;
  engine->scenes().Register("Capture", [&recorder](platform::Engine& e) {
    recorder = sculptora::scenes::AddCaptureOverlay(e, testing_support::BuildKnownColourScene(e)).recorder;
  });
  engine->scenes().LoadSceneNow("Capture");
  engine->Step();
  recorder->RecordButton->Click();  // a photo
  engine->RunFrames(5);
  nlohmann::json out;
  out["photoNotice"] = recorder->NoticeText->text;
  out["panel"] = recorder->SharePanel->activeSelf();
  recorder->NoticeText->text.clear();
  recorder->VideoToogle->Click();
  recorder->RecordButton->Click();  // a video
  out["recording"] = recorder->IsRecording;
  out["videoNotice"] = recorder->NoticeText->text;
  engine->RunFrames(3);
  out["canvasEnabled"] = engine->scenes().activeScene().FindRoot("Canvas")->GetComponent<platform::Canvas>()->enabled();
  Say(out.dump());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "race-save" && argc == 5) return RaceSave(argv[2], argv[3], std::atoi(argv[4]));
  if (mode == "hold-save" && argc == 4) return HoldSave(argv[2], argv[3]);
  if (mode == "kill-recording" && argc == 3) return KillRecording(argv[2]);
  if (mode == "no-gl" && argc == 3) return WithoutGl(argv[2]);
  if (mode == "fsize-recording" && argc == 5) return FileSizeRecording(argv[2], argv[3], std::atol(argv[4]));
  std::fprintf(stderr, "usage: see the top of capture_helper.cpp\n");
  return 2;
}
