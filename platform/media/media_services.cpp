#include "platform/media/media_services.h"

#include <algorithm>

#include "platform/core/engine_core.h"
#include "platform/core/worker_pool.h"
#include "platform/media/run_folder.h"

namespace platform {

namespace {

// Copies and decodes are short; a few threads keep the main thread's own
// CPU free.
int MediaWorkerCount() { return std::clamp(UsableCpuCount() - 1, 1, 4); }

}  // namespace

// On real time the frame loop comes first: decoding thumbnails for a large
// album takes the CPU time the frames leave. A run on the virtual clock
// waits for its jobs anyway, so they keep the normal priority.
MediaServices::MediaServices(EngineCore& engine)
    : engine_(engine),
      workers_(std::make_unique<WorkerPool>(
          MediaWorkerCount(), engine.time().mode() == FrameClock::Mode::kReal ? kBackgroundNiceness : 0)) {
  const auto mode = engine.time().mode() == FrameClock::Mode::kVirtual ? ShareSheet::Mode::kRecordOnly
                                                                       : ShareSheet::Mode::kSystem;
  share_sheet_ = std::make_unique<ShareSheet>(engine, *workers_, mode);
  gallery_ = std::make_unique<GallerySaver>(engine);
}

MediaServices::~MediaServices() {
  Reap(true);
  // Workers first: their work refers to the share sheet and the gallery.
  workers_.reset();
  share_sheet_.reset();
  gallery_.reset();
}

std::filesystem::path MediaServices::cacheFolder() const { return engine_.data().root() / "cache"; }

RunFolder* MediaServices::runFolder(const std::string& kind, std::string& error) {
  auto& folder = run_folders_[kind];
  if (!folder) folder = RunFolder::Open(cacheFolder() / kind, error);
  return folder.get();
}

int MediaServices::RemoveEarlierRuns() {
  int removed = 0;
  for (const char* kind : {kRecordingsFolder, kSharesFolder})
    removed += RunFolder::RemoveEarlierRuns(cacheFolder() / kind);
  return removed;
}

int MediaServices::AddRenderCallback(std::function<void()> callback) {
  render_callbacks_.emplace_back(next_callback_, std::move(callback));
  return next_callback_++;
}

void MediaServices::RemoveRenderCallback(int id) {
  std::erase_if(render_callbacks_, [id](const auto& c) { return c.first == id; });
}

void MediaServices::RunRenderPoint() {
  // Copies: a callback may remove itself or add another.
  auto callbacks = render_callbacks_;
  for (auto& [id, callback] : callbacks) callback();
}

void MediaServices::AdoptRecording(std::shared_ptr<Mp4Recorder::Session> session) {
  Reap(false);
  recordings_.push_back(std::move(session));
}

size_t MediaServices::recordingsInProgress() {
  Reap(false);
  return recordings_.size();
}

void MediaServices::Reap(bool all) {
  for (auto it = recordings_.begin(); it != recordings_.end();) {
    if (all || Mp4Recorder::Finished(**it)) {
      Mp4Recorder::Join(**it);
      it = recordings_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace platform
