// MediaServices: the engine's photo and video services, made on first use
// (engine.service<MediaServices>()): the media workers, the app's cache folder with this
// run's working folders, the recordings still being finished, the share
// sheet and the gallery saver. Destroyed at quit after every recording has
// been finished (Engine::Shutdown).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/gallery_saver.h"
#include "platform/media/mp4_recorder.h"
#include "platform/media/share_sheet.h"

namespace platform {

class EngineCore;
class RunFolder;
class WorkerPool;

class MediaServices {
 public:
  explicit MediaServices(EngineCore& engine);
  ~MediaServices();
  MediaServices(const MediaServices&) = delete;
  MediaServices& operator=(const MediaServices&) = delete;

  // Work that is not the main thread's: copies, saves, decoding.
  WorkerPool& workers() { return *workers_; }
  ShareSheet& shareSheet() { return *share_sheet_; }
  GallerySaver& gallery() { return *gallery_; }

  // The app's cache folder: under the data folder, so that each data folder
  // (each test, each user) has its own.
  std::filesystem::path cacheFolder() const;
  // This run's working folder of a kind, made on first use; null with
  // `error` when it cannot be made.
  RunFolder* runFolder(const std::string& kind, std::string& error);
  static constexpr int kBackgroundNiceness = 19;
  static constexpr const char* kRecordingsFolder = "recordings";
  static constexpr const char* kSharesFolder = "shares";

  // Removes what earlier runs left in the cache folder (working videos,
  // share copies, temporaries); kept: what runs still going on use.
  int RemoveEarlierRuns();

  // Attaches a renderer that can take pictures when there is none (a
  // headless run); set by the engine, which owns the renderer.
  std::function<bool()> ensurePictureRenderer;
  // Called at the frame's render point, before the renderer draws (the
  // camera inputs of recordings).
  int AddRenderCallback(std::function<void()> callback);
  void RemoveRenderCallback(int id);
  void RunRenderPoint();

  // A recorder's worker is kept here until it has finished its file, so a
  // recorder disposed as its scene goes still ends properly.
  void AdoptRecording(std::shared_ptr<Mp4Recorder::Session> session);
  size_t recordingsInProgress();

 private:
  void Reap(bool all);

  EngineCore& engine_;
  std::unique_ptr<WorkerPool> workers_;
  std::unique_ptr<ShareSheet> share_sheet_;
  std::unique_ptr<GallerySaver> gallery_;
  std::map<std::string, std::unique_ptr<RunFolder>> run_folders_;
  std::vector<std::shared_ptr<Mp4Recorder::Session>> recordings_;
  std::vector<std::pair<int, std::function<void()>>> render_callbacks_;
  int next_callback_ = 1;
};

}  // namespace platform
