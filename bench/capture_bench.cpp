// The capture benchmark (run by hand, best under `taskset -c 0,1`):
//   1. frame time of the stage drawn every frame at 720 x 1280 on real time,
//      recording on against off in one run (goal <= 1.5x, no frame dropped);
//   2. encoding 300 rendered frames, as x real time and against the ffmpeg
//      program on the same raw frames and settings (goal >= 0.9x);
//   3. the album's longest frame while 200 thumbnails load, against the
//      empty album's median frame (goal <= 2x); with --detail also the CPU
//      time of each thread per frame and the longest frames one by one.
// With --screenshots DIR it writes the capture screens as PNGs instead, and
// with --drive it runs the app's scenes headless with the stage standing in
// for "ARScene_plane", taking UI driver commands on standard input (plus
// "scene" {"name"}: load a scene through the scene loader, as a menu button
// would), for transcripts of the capture journeys.
//
//   taskset -c 0,1 build/bench/capture_bench [--frames 300] [--preset NAME] [--part 1|2|3]
//   build/bench/capture_bench --screenshots docs
//   build/bench/capture_bench --drive < commands.jsonl
#include <epoxy/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "capture/gallery_album.h"
#include "capture/gallery_viewer.h"
#include "capture/recorder.h"
#include "capture_stage.h"
#include "platform/core/worker_pool.h"
#include "platform/driver/media_commands.h"
#include "platform/driver/ui_driver.h"
#include "platform/engine/picture_renderer.h"
#include "platform/formats/image_codec.h"
#include "platform/media/media_services.h"
#include "platform/media/mp4_recorder.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/resource/texture.h"
#include "platform/render/gl_context.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/screenshot.h"
#include "scenes/scenes.h"
#include "shell/loading_canvas.h"
#include "shell/scene_names.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The ffmpeg command in EncodeSpeed spells this size out as text, so a change here needs the same
// change there.
constexpr int kWidth = 720, kHeight = 1280;

// The frame count reaches parts 1 and 2. Part 3 runs a fixed 240 or so frames when nothing is
// loading, and otherwise until every thumbnail is shown.
struct Options {
  int frames = 300;
  int part = 0;  // 0: all three
  std::string preset;
  std::string screenshots;
  bool detail = false;  // part 3: the longest frames, one by one
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Holds seconds when the input is seconds. The printing code multiplies by 1e3 for milliseconds.
struct Stats {
  double mean = 0, median = 0, p95 = 0, max = 0;
};

// Takes its samples by value because it sorts them: AlbumFrames still needs its own vector in
// frame order afterwards. The median is the element at size / 2, so index 1 of 3 runs and index
// 150 of 300 frames, without averaging two middle values. For 300 frames p95 is index 285. An
// empty input gives all zeros.
Stats Summarise(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
  s.median = v[v.size() / 2];
  s.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
  s.max = v.back();
  return s;
}

// A value equal to the goal counts as met in both directions. The verdict is only printed and does
// not reach the exit code.
void PrintGoal(const char* label, double value, double goal, bool at_most) {
  const bool met = at_most ? value <= goal : value >= goal;
  std::printf("%-62s %7.3fx  (goal %s %.2fx: %s)\n", label, value, at_most ? "<=" : ">=", goal, met ? "met" : "NOT MET");
}

// CPU seconds used so far by each thread of this process ("name/tid"),
// from /proc (fields 14 and 15 of a thread's stat: user and system ticks).
std::map<std::string, double> ThreadCpu() {
  std::map<std::string, double> cpu;
  std::error_code ec;
  // The error_code forms keep a failing directory walk from throwing, and the map then holds what
  // was read so far. A thread that ends between the listing and the read gives an empty line,
  // which the bracket check below skips.
  for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream file(it->path() / "stat");
    std::string line;
    std::getline(file, line);
    // The thread name sits in brackets and may itself contain spaces or brackets, so the search
    // for its end runs from the back. Splitting the whole line on spaces would shift the later
    // fields for such names.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) continue;
    // Skipping the bracket and the space after it lands on field 3, which is why the count below
    // starts at 3.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k)
      if (k >= 14) ticks += std::atof(field.c_str());
    // The thread id in the key keeps apart threads that share a name. Dividing by the ticks per
    // second turns the sum into seconds.
    cpu[line.substr(open + 1, close - open - 1) + "/" + it->path().filename().string()] = ticks / sysconf(_SC_CLK_TCK);
  }
  return cpu;
}

// Subtracts two ThreadCpu snapshots by key. A thread born between them counts from zero, and one
// that has ended by the second snapshot is left out. For example, 0.48 s used over 240 frames
// prints as 2.00 ms.
void PrintCpu(const char* what, const std::map<std::string, double>& before, const std::map<std::string, double>& after,
              size_t frames) {
  std::printf("   CPU per frame, %s:", what);
  for (const auto& [thread, seconds] : after) {
    const auto was = before.find(thread);
    const double used = seconds - (was == before.end() ? 0 : was->second);
    if (used > 0) std::printf(" %s %.2f", thread.c_str(), used * 1e3 / static_cast<double>(frames));
  }
  std::printf(" ms\n");
}

// An engine with the app's scenes and a GL renderer that draws every frame.
struct Stage {
  // Settings come in by value, so the constructor can add the pictures folder and move them into
  // the engine. That folder lies in the temporary directory, which keeps test captures out of the
  // user's own pictures.
  explicit Stage(platform::FrameClock::Mode clock, int width, int height, platform::Settings settings = {})
      : dir(temp.path()) {
    platform::EngineOptions options;
    options.data_dir = dir / "data";
    options.streaming_assets_dir = SCULPTORA_STREAMING_ASSETS;
    settings.Set("gallery.pictures_dir", (dir / "Pictures").string());
    options.settings = std::move(settings);
    options.clock = clock;
    options.log_to_stderr = false;
    engine = std::make_unique<platform::Engine>(std::move(options));
    // Keeps only messages above plain log level. FrameTimes later searches them for the recorder's
    // count of dropped frames.
    engine->log().Subscribe([this](const std::string& m, const std::string&, platform::LogType t) {
      if (t != platform::LogType::Log) log.push_back(m);
    });
    engine->screen().SetSize(width, height);
    std::string error;
    if (!bench::DrawOffScreen(*engine, error)) {
      std::fprintf(stderr, "capture_bench: no GL: %s\n", error.c_str());
      std::exit(1);
    }
    // A frame counts once it is on the screen: a window's swap would wait
    // for the GL driver as this does.
    engine->AddFrameHook(platform::FrameStage::kEndOfFrame, [] { glFinish(); });
    sculptora::scenes::RegisterScenes(*engine);
    // The builder runs when the scene is loaded, not here. Until LoadSceneNow("Stage") the member
    // holds no figure or controls, so Turn and the overlay pointers need that call first.
    engine->scenes().Register("Stage", [this](platform::Engine& e) { stage = bench::BuildCaptureStage(e, SCULPTORA_CONTENT_DIR); });
  }
  // Members are destroyed in reverse order, which would take the log vector before the engine.
  // Ending the engine here first means that a message logged while it shuts down still finds the
  // vector its subscription writes to, and that the temporary folder is still there.
  ~Stage() { engine.reset(); }
  fs::path Album() const { return dir / "Pictures" / "Sculptora"; }
  // One paced frame; returns the time its work took (and keeps the main
  // thread's CPU time in it).
  double Frame() {
    // The wait comes before the clock starts, so the idle time that paces the frames is not
    // counted as work.
    engine->time().WaitForNextFrame();
    auto a = Clock::now();
    timespec c0, c1;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    engine->Step();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    // The nanosecond difference may be negative and still add up: from 1 s 900000000 ns to 2 s
    // 100000000 ns is 1 - 0.8 = 0.2 s.
    last_cpu = (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) * 1e-9;
    return Seconds(a, Clock::now());
  }
  // Each step is 0.8 degrees, so 450 steps make a full turn. Step 0 is the 180 degrees at which
  // the stage places the figure.
  void Turn(int frame) { stage.figure->transform().SetLocalEulerAngles({0, 180.0f + frame * 0.8f, 0}); }

  double last_cpu = 0;  // seconds
  // Declared before dir, which the constructor initialises from it.
  bench::TempDir temp;
  fs::path dir;
  std::unique_ptr<platform::Engine> engine;
  bench::CaptureStage stage;
  std::vector<std::string> log;
};

// ---- 1. frame time with and without recording ---------------------------------------

void FrameTimes(const Options& o) {
  platform::Settings settings;
  if (!o.preset.empty()) settings.Set("recorder.preset", o.preset);
  Stage s(platform::FrameClock::Mode::kReal, kWidth, kHeight, settings);
  s.engine->time().set_targetFrameRate(60);
  s.engine->scenes().LoadSceneNow("Stage");
  // A second of unmeasured frames first, so that one-time costs of the first frames don't fall on
  // the recording-off half and flatter the ratio.
  for (int i = 0; i < 60; ++i) s.Turn(i), s.Frame();
  std::vector<double> off, on;
  for (int i = 0; i < o.frames; ++i) s.Turn(i), off.push_back(s.Frame());
  sculptora::Recorder* recorder = s.stage.overlay.recorder;
  // The record button acts on the current mode, so the mode is set to video before the click.
  recorder->State = sculptora::CurrentState::Video;
  recorder->RecordButton->Click();
  if (!recorder->IsRecording) {
    std::printf("recording did not start\n");
    return;
  }
  for (int i = 0; i < o.frames; ++i) s.Turn(i), on.push_back(s.Frame());
  recorder->RecordButton->Click();
  // The second click stops the recording, and the share panel appearing is taken as the sign that
  // the capture is finished. These frames are not measured. The limit of 600 keeps a recording
  // that never finishes from hanging the run.
  for (int i = 0; i < 600 && !s.stage.overlay.sharePanel->activeSelf(); ++i) s.Frame();
  // Stays 0 when no message reports drops. Otherwise the number is read from two characters after
  // the first colon, so a line of the form "name: 3 frames dropped" gives 3. A change to the
  // recorder's wording must be followed here.
  int dropped = 0;
  for (const auto& line : s.log)
    if (line.find("frames dropped") != std::string::npos) dropped = std::atoi(line.c_str() + line.find(':') + 2);
  Stats a = Summarise(off), b = Summarise(on);
  std::printf("1. Stage at %d x %d, %d frames each, paced at 60 fps on real time\n", kWidth, kHeight, o.frames);
  std::printf("   recording off: mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms\n", a.mean * 1e3,
              a.median * 1e3, a.p95 * 1e3, a.max * 1e3);
  std::printf("   recording on : mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms\n", b.mean * 1e3,
              b.median * 1e3, b.p95 * 1e3, b.max * 1e3);
  // Uses means rather than medians, so a few slow recording frames still weigh on the result: 6 ms
  // on against 5 ms off is 1.2x and meets the goal.
  PrintGoal("   frame time, recording on / off (mean)", b.mean / a.mean, 1.5, true);
  std::printf("   frames dropped by the recorder: %d (goal 0: %s)\n", dropped, dropped == 0 ? "met" : "NOT MET");
}

// ---- 2. encoding speed against the ffmpeg program --------------------------------------

void EncodeSpeed(const Options& o) {
  const int frames = o.frames;
  Stage s(platform::FrameClock::Mode::kVirtual, kWidth, kHeight);
  s.engine->scenes().LoadSceneNow("Stage");
  const fs::path raw = s.dir / "frames.rgba";
  {
    // The stream lives in its own block so that it is flushed and closed before either encoder
    // opens the file. A frame takes 720 x 1280 x 4 = 3,686,400 bytes, so 300 of them need about
    // 1.1 GB of temporary space.
    std::ofstream out(raw, std::ios::binary);
    platform::Camera* camera = platform::Camera::Main(*s.engine);
    for (int i = 0; i < frames; ++i) {
      // Two turn steps per picture, because this video runs at 30 frames a second: 1.6 degrees x
      // 30 is the same 48 degrees a second as the 60 fps stage in part 1.
      s.Turn(i * 2);
      auto picture = s.engine->renderer().RenderCameras(*s.engine, {camera}, kWidth, kHeight);
      out.write(reinterpret_cast<const char*>(picture->pixels().data()), static_cast<std::streamsize>(picture->pixels().size()));
    }
  }
  const std::string preset = o.preset.empty() ? platform::Mp4Recorder::kDefaultPreset : o.preset;
  const size_t frame_bytes = static_cast<size_t>(kWidth) * kHeight * 4;

  // Ours (the frames go in as fast as the pool takes them) and the ffmpeg
  // program on the same frames and settings, in turn, three times each: the
  // medians are compared.
  const fs::path theirs_file = s.dir / "ffmpeg.mp4";
  // The -y option matters because all three runs write the same output file, and a question about
  // overwriting would stop the benchmark. The size, the rate of 30 and the encoder settings are
  // written out here, so they have to be kept in step with the constants and with what Mp4Recorder
  // uses, or the ratio compares different work.
  const std::string command =
      "ffmpeg -y -hide_banner -loglevel error -f rawvideo -pix_fmt rgba -s 720x1280 -r 30 -i '" + raw.string() +
      "' -an -c:v libx264 -preset " + preset +
      " -b:v 5909760 -maxrate 5909760 -bufsize 5909760 -g 90 -keyint_min 90 -x264-params scenecut=0"
      " -vf scale=out_color_matrix=bt601:out_range=tv:flags=neighbor -pix_fmt yuv420p -colorspace smpte170m"
      " -color_primaries smpte170m -color_trc smpte170m -color_range tv '" + theirs_file.string() + "'";
  std::vector<double> ours_runs, theirs_runs;
  std::string path;
  int status = 0;
  std::vector<char> frame(frame_bytes);
  for (int run = 0; run < 3; ++run) {
    std::string error;
    platform::VideoFormat format;
    format.preset = preset;
    // Opened anew for each run, so every run starts again at the first frame.
    std::ifstream in(raw, std::ios::binary);
    // The clock starts before the recorder is created, so our set-up time counts just as the start
    // of the ffmpeg process does. Reading the raw file is inside both timings too.
    auto start = Clock::now();
    auto recorder = platform::Mp4Recorder::Create(*s.engine, format, [&](const std::string& p) { path = p; }, error);
    if (!recorder) {
      std::printf("no recorder: %s\n", error.c_str());
      return;
    }
    for (int i = 0; i < frames; ++i) {
      in.read(frame.data(), static_cast<std::streamsize>(frame_bytes));
      // Each AcquireFrame is paired with one CommitFrame, which gives the frame its time in
      // seconds: frame 45 is at 1.5 s.
      std::copy(frame.begin(), frame.end(), recorder->AcquireFrame());
      recorder->CommitFrame(i / 30.0);
    }
    // Ends the input. The timing goes on through the next step, so frames still queued for
    // encoding are paid for before the clock is read.
    recorder->Dispose();
    s.engine->Step();  // waits for the finished file
    ours_runs.push_back(Seconds(start, Clock::now()));
    start = Clock::now();
    // The statuses are combined with OR, so one failed run out of three is enough to withhold the
    // comparison below.
    status |= std::system(command.c_str());
    theirs_runs.push_back(Seconds(start, Clock::now()));
  }
  const double ours = Summarise(ours_runs).median, theirs = Summarise(theirs_runs).median;
  const double video_seconds = frames / 30.0;
  std::printf("2. Encoding %d rendered frames (%.0f s of video), preset %s, %d CPUs\n", frames, video_seconds,
              preset.c_str(), platform::UsableCpuCount());
  // Speed is video length over encoding time: 10 s of video encoded in 2 s is 5x real time. The
  // path is filled by the recorder's callback, so an empty one means that no file was reported.
  std::printf("   ours  : median %.2f s of 3, %.2fx real time, %s\n", ours, video_seconds / ours, path.empty() ? "FAILED" : "file made");
  if (status != 0) {
    std::printf("   ffmpeg: failed (%d)\n", status);
    return;
  }
  std::printf("   ffmpeg: median %.2f s of 3, %.2fx real time\n", theirs, video_seconds / theirs);
  // Speeds are the inverse of times, so the ffmpeg time goes on top: 1.9 s for it against 2.0 s
  // for ours is 0.95x and meets the goal.
  PrintGoal("   encode speed, ours / ffmpeg's", theirs / ours, 0.9, false);
}

// ---- 3. the album while thumbnails load -----------------------------------------------------

void AlbumFrames(const Options& o) {
  // One real photo and one real video, copied: 180 photos, 20 videos. Made
  // by an engine of their own, gone before the measured one starts (two
  // headless contexts share one EGL display, which the first to go ends).
  bench::TempDir material_dir;
  // Belongs to this function rather than to the first stage, so the samples outlive the engine
  // that makes them.
  const fs::path material = material_dir.path();
  {
    Stage v(platform::FrameClock::Mode::kVirtual, kWidth, kHeight);
    v.engine->scenes().LoadSceneNow("Stage");
    platform::Camera* camera = platform::Camera::Main(*v.engine);
    // The photo is rendered larger than the stage, at 1080 x 1920, so a thumbnail has a full-size
    // picture to decode.
    auto picture = v.engine->renderer().RenderCameras(*v.engine, {camera}, 1080, 1920);
    platform::Bytes png = platform::EncodePngRgb(picture->pixels().data(), 1080, 1920);
    std::ofstream(material / "photo.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::string video, error;
    auto recorder = platform::Mp4Recorder::Create(*v.engine, {}, [&](const std::string& p) { video = p; }, error);
    // 90 frames at 30 a second make a clip of 3 seconds.
    for (int i = 0; i < 90; ++i) {
      v.Turn(i * 2);
      auto frame = v.engine->renderer().RenderCameras(*v.engine, {camera}, kWidth, kHeight);
      std::copy(frame->pixels().begin(), frame->pixels().end(), recorder->AcquireFrame());
      recorder->CommitFrame(i / 30.0);
    }
    recorder->Dispose();
    // This step has to come before the copy, because it waits for the finished file and lets the
    // callback fill in the path.
    v.engine->Step();
    fs::copy_file(video, material / "clip.mp4");
  }
  Stage s(platform::FrameClock::Mode::kReal, kWidth, kHeight);
  s.engine->time().set_targetFrameRate(60);
  // This vector and the next grow together with the loading times, one entry per frame. The detail
  // listing relies on the same index meaning the same frame in all three.
  std::vector<size_t> shown_after;  // thumbnails shown after each loading frame
  std::vector<double> main_cpu;     // the main thread's CPU time in each loading frame
  // Loads the gallery scene and records one time per frame, returning the real seconds that took.
  // The empty case stops after 241 frames. The filled one stops once every item has its thumbnail,
  // or after 20000 frames if that never happens.
  auto run_gallery = [&](bool filled, std::vector<double>& times) {
    if (filled) {
      fs::create_directories(s.Album());
      for (int i = 1; i <= 200; ++i) {
        // Every tenth file is a video: 10, 20 and so on up to 200 become video1 to video20, and
        // the other 180 numbers become photos.
        const bool video = i % 10 == 0;
        fs::copy_file(material / (video ? "clip.mp4" : "photo.png"),
                      s.Album() / (video ? "video" + std::to_string(i / 10) + ".mp4" : "Photo" + std::to_string(i) + ".png"));
      }
    }
    // Loaded after the copying, so the album opens on the full folder. The clock starts after the
    // load, so neither is part of the returned time or of the frame times.
    s.engine->scenes().LoadSceneNow("02_gallery_sample_offline");
    auto* album = s.engine->scenes().FindFirst<sculptora::GalleryAlbum>();
    auto start = Clock::now();
    for (int i = 0; i < 20000; ++i) {
      times.push_back(s.Frame());
      if (!filled) {
        if (i >= 240) break;
        continue;
      }
      main_cpu.push_back(s.last_cpu);
      shown_after.push_back(album->thumbnailsShown());
      if (album->thumbnailsShown() >= album->items().size()) break;
    }
    return Seconds(start, Clock::now());
  };
  std::vector<double> empty, loading, loaded;
  // Each snapshot closes one phase and opens the next. The loading phase therefore also takes in
  // the CPU time of copying the files and loading the scene.
  auto cpu_before = ThreadCpu();
  // The empty run has to come first, as the filled one leaves its 200 files in the album folder.
  run_gallery(false, empty);
  auto cpu_empty = ThreadCpu();
  const double load_seconds = run_gallery(true, loading);
  auto cpu_loading = ThreadCpu();
  // The scene is not loaded again, so these frames show the same full album with its thumbnails
  // already in place.
  for (int i = 0; i < 240; ++i) loaded.push_back(s.Frame());
  auto cpu_loaded = ThreadCpu();
  // The first screenful: the tiles in view when the album opens.
  auto* album = s.engine->scenes().FindFirst<sculptora::GalleryAlbum>();
  const size_t screenful = album ? album->tilesInView() : 0;
  double first_screen = 0;
  // Adds up the frames that ended with fewer thumbnails than fill the view: with counts 0, 4, 12
  // and 12 tiles in view, frames 0 and 1 are summed. Without an album the screenful is 0 and so is
  // the sum.
  for (size_t i = 0; i < shown_after.size() && shown_after[i] < screenful; ++i) first_screen += loading[i] + 1.0 / 60;
  Stats e = Summarise(empty), l = Summarise(loading), f = Summarise(loaded);
  std::printf("3. The album at %d x %d on real time, paced at 60 fps\n", kWidth, kHeight);
  std::printf("   empty album: median %.2f ms, p95 %.2f ms, longest %.2f ms over %zu frames\n", e.median * 1e3,
              e.p95 * 1e3, e.max * 1e3, empty.size());
  std::printf("   200 captures: all thumbnails in %.2f s (the first %zu in about %.2f s); median %.2f ms, p95 %.2f ms,"
              " longest %.2f ms over %zu frames\n",
              load_seconds, screenful, first_screen, l.median * 1e3, l.p95 * 1e3, l.max * 1e3, loading.size());
  std::printf("   200 captures, all shown: median %.2f ms, p95 %.2f ms, longest %.2f ms over %zu frames\n",
              f.median * 1e3, f.p95 * 1e3, f.max * 1e3, loaded.size());
  // The longest frame is held against a median, so a single hitch decides the result: with an
  // empty median of 5 ms, one loading frame above 10 ms misses the goal.
  PrintGoal("   longest frame while loading / empty album's median", l.max / e.median, 2.0, true);
  std::printf("   (for scale: all shown, nothing loading: longest / empty median %.3fx)\n", f.max / e.median);
  if (!o.detail) return;
  PrintCpu("empty", cpu_before, cpu_empty, empty.size());
  PrintCpu("loading", cpu_empty, cpu_loading, loading.size());
  PrintCpu("all shown", cpu_loading, cpu_loaded, loaded.size());
  // Sorts frame numbers instead of the times themselves, so each long frame can still be looked up
  // in the parallel vectors.
  std::vector<size_t> order(loading.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return loading[a] > loading[b]; });
  std::printf("   longest loading frames (frame: time, main thread's CPU, thumbnails shown in it, shown so far):\n");
  for (size_t k = 0; k < std::min<size_t>(12, order.size()); ++k) {
    const size_t i = order[k];
    // A time well above the CPU time means that the main thread spent the rest waiting rather than
    // working. The thumbnails shown in a frame are the difference from the frame before, with 0
    // before the first. The counts are unsigned, so this needs them never to fall while loading.
    std::printf("     %4zu: %6.2f ms  %5.2f ms  +%zu  %zu\n", i, loading[i] * 1e3, main_cpu[i] * 1e3,
                shown_after[i] - (i ? shown_after[i - 1] : 0), shown_after[i]);
  }
}

// ---- screenshots --------------------------------------------------------------------

void Shot(Stage& s, const fs::path& file) {
  // Frames are run first so that the effect of the preceding click is drawn before the picture is
  // taken.
  s.engine->RunFrames(2);
  if (auto e = platform::WriteScreenshotPng(*s.engine, file)) std::fprintf(stderr, "%s\n", e->c_str());
  else std::printf("wrote %s\n", file.string().c_str());
}

// Walks through one continuous session whose order matters: the photos and the video saved on the
// stage are what the gallery shows later, and the empty gallery comes last because it moves them
// away. The suffix keeps the files of different screen sizes apart.
void Screenshots(const fs::path& dir, int width, int height, const std::string& suffix) {
  Stage s(platform::FrameClock::Mode::kVirtual, width, height);
  s.engine->scenes().LoadSceneNow("Stage");
  s.engine->RunFrames(3);
  sculptora::Recorder* r = s.stage.overlay.recorder;
  Shot(s, dir / ("capture-photo-mode" + suffix + ".png"));
  r->RecordButton->Click();  // a photo
  // Steps until the share panel appears, but at most 20 times, so a capture that fails cannot hang
  // the run.
  for (int i = 0; i < 20 && !s.stage.overlay.sharePanel->activeSelf(); ++i) s.engine->Step();
  Shot(s, dir / ("capture-share-panel" + suffix + ".png"));
  r->Save->Click();
  s.engine->RunFrames(3);
  r->VideoToogle->Click();
  r->RecordButton->Click();
  // Records 90 turning frames. The shot below is taken before the second click on the record
  // button, so it shows a recording in progress.
  for (int i = 0; i < 90; ++i) s.Turn(i * 2), s.engine->Step();
  Shot(s, dir / ("capture-video-mode" + suffix + ".png"));
  r->RecordButton->Click();
  for (int i = 0; i < 20 && !s.stage.overlay.sharePanel->activeSelf(); ++i) s.engine->Step();
  r->Save->Click();
  s.engine->RunFrames(3);
  // A recording that cannot start, for the notice line.
  s.engine->settings().Set("recorder.preset", "none");
  // Needs no second click to stop, since with this preset no recording begins.
  r->RecordButton->Click();
  Shot(s, dir / ("capture-notice" + suffix + ".png"));
  // Puts a working preset back so that the notice case does not affect later recordings.
  s.engine->settings().Set("recorder.preset", platform::Mp4Recorder::kDefaultPreset);
  // A few more captures for the album.
  r->PhotoToogle->Click();
  for (int k = 0; k < 4; ++k) {
    // Steps 40, 100, 160 and 220 turn the figure by 32, 80, 128 and 176 degrees, so the four
    // photos differ.
    s.Turn(40 + k * 60);
    r->RecordButton->Click();
    for (int i = 0; i < 20 && !s.stage.overlay.sharePanel->activeSelf(); ++i) s.engine->Step();
    r->Save->Click();
    s.engine->RunFrames(3);
  }
  // Leaves the stage, so the recorder and overlay pointers are not used from here on.
  s.engine->scenes().LoadSceneNow("02_gallery_sample_offline");
  s.engine->RunFrames(12);
  Shot(s, dir / ("gallery" + suffix + ".png"));
  auto* album = s.engine->scenes().FindFirst<sculptora::GalleryAlbum>();
  auto* viewer = s.engine->scenes().FindFirst<sculptora::GalleryViewer>();
  for (const auto& item : album->items())
    if (item.video) viewer->Open(item);
  // Gives the opened video some frames to get under way before its shot.
  s.engine->RunFrames(40);
  Shot(s, dir / ("gallery-video-playing" + suffix + ".png"));
  viewer->Close();
  s.engine->scenes().LoadSceneNow("02_gallery_sample_offline");
  // Moving the folder away leaves nothing at the path the gallery looks in. The scene is then
  // loaded again so that the album starts from that state.
  fs::rename(s.Album(), s.dir / "moved");
  s.engine->scenes().LoadSceneNow("02_gallery_sample_offline");
  s.engine->RunFrames(3);
  Shot(s, dir / ("gallery-empty" + suffix + ".png"));
}

// ---- driving ----------------------------------------------------------------------

int Drive() {
  bench::TempDir temp;
  const fs::path dir = temp.path();
  platform::EngineOptions options;
  options.data_dir = dir / "data";
  options.streaming_assets_dir = SCULPTORA_STREAMING_ASSETS;
  options.settings.Set("gallery.pictures_dir", (dir / "Pictures").string());
  options.clock = platform::FrameClock::Mode::kVirtual;
  options.log_to_stderr = false;
  auto engine = std::make_unique<platform::Engine>(std::move(options));
  sculptora::scenes::RegisterScenes(*engine);
  // Under this name the stage is reached the way the app reaches its AR scene, through the scene
  // loader.
  engine->scenes().Register(std::string(sculptora::scene_names::kARPlane),
                            [](platform::Engine& e) { bench::BuildCaptureStage(e, SCULPTORA_CONTENT_DIR); });
  engine->scenes().LoadSceneNow(std::string(sculptora::scene_names::kStartScene));
  {
    // The driver and its commands hold references to the engine, so they live in a block that ends
    // before the engine is shut down.
    platform::UiDriver driver(*engine);
    platform::AddMediaCommands(driver, *engine);
    driver.AddCommand("screenshot", [&engine](const platform::UiDriver::Json& r) {
      // Nothing draws in this mode until a picture is asked for, so the renderer is set up on
      // demand here.
      platform::EnsurePictureRenderer(*engine);
      const std::string path = r.value("path", "");
      if (auto e = platform::WriteScreenshotPng(*engine, path)) throw platform::DriverError{*e};
      return platform::UiDriver::Json{{"path", path}};
    });
    driver.AddCommand("scene", [&engine](const platform::UiDriver::Json& r) {
      const std::string name = r.value("name", "");
      // Both conditions are checked before loading, so a wrong name or a scene without a loader is
      // reported as a driver error instead of failing inside the loader.
      if (!engine->scenes().Has(name)) throw platform::DriverError{"no scene \"" + name + "\""};
      if (!sculptora::LoadingCanvas::Instance) throw platform::DriverError{"no scene loader"};
      sculptora::LoadingCanvas::Instance->LoadScene(name, false);
      return platform::UiDriver::Json::object();
    });
    driver.AddCommand("album", [&dir](const platform::UiDriver::Json&) {
      platform::UiDriver::Json files = platform::UiDriver::Json::array();
      // Before the first capture the folder may not exist. The error code then ends the loop at
      // once and the answer is an empty list, not an error.
      std::error_code ec;
      std::vector<std::string> names;
      for (fs::directory_iterator it(dir / "Pictures" / "Sculptora", ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
      // Directory order is unspecified, so sorting keeps transcripts the same from run to run. The
      // order is by character: "Photo10" comes before "Photo2".
      std::sort(names.begin(), names.end());
      for (const auto& n : names) files.push_back(n);
      return platform::UiDriver::Json{{"files", files}};
    });
    driver.Run(std::cin, std::cout);
  }
  // The engine is ended explicitly while the temporary folder still exists, as that folder is
  // removed when the function returns.
  engine->Shutdown();
  engine.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // At least 30 frames are used, and text that is not a number reads as 0 and so becomes 30. An
    // option given last without its value matches none of these branches and ends in the usage
    // message.
    if (a == "--frames" && i + 1 < argc) o.frames = std::max(30, std::atoi(argv[++i]));
    else if (a == "--preset" && i + 1 < argc) o.preset = argv[++i];
    else if (a == "--part" && i + 1 < argc) o.part = std::atoi(argv[++i]);
    else if (a == "--screenshots" && i + 1 < argc) o.screenshots = argv[++i];
    else if (a == "--detail") o.detail = true;
    else if (a == "--drive") return Drive();
    else {
      std::fprintf(stderr, "usage: capture_bench [--frames N] [--preset NAME] [--part 1|2|3] [--detail] [--screenshots DIR]\n");
      return 2;
    }
  }
  // Screenshots replace the measurements. The second set is half the size of the first in each
  // direction and gets its own file names.
  if (!o.screenshots.empty()) {
    Screenshots(o.screenshots, 1080, 1920, "");
    Screenshots(o.screenshots, 540, 960, "-540");
    return 0;
  }
  // Each part builds and destroys its own stage before the next begins, so no two engines are
  // alive together.
  if (o.part == 0 || o.part == 1) FrameTimes(o);
  if (o.part == 0 || o.part == 2) EncodeSpeed(o);
  if (o.part == 0 || o.part == 3) AlbumFrames(o);
  return 0;
}
