// ShareSheet: hands a media file to the system's way of sharing it, and
// reports back with success or failure on the main thread.
//
// The file is copied first, at share time, into this run's share folder
// (the cache), so a later capture that replaces the original cannot change
// what is being shared. Then:
// - on the desktop the command of the setting "share.command" (default
//   xdg-open) is started with the copy's path as its one argument — spawned
//   directly, never through a shell — and reaped off the main thread; its
//   exit status tells success;
// - headless (runs on the virtual clock, tests, the UI driver) the request
//   is recorded for the driver's "shares" command and succeeds in the next
//   frame.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/main_thread.h"

namespace platform {

class EngineCore;
class WorkerPool;

struct ShareRequest {
  std::string path;  // the copy that was shared
  std::string type;  // "image/png", "video/mp4", ...
};

class ShareSheet {
 public:
  enum class Mode { kRecordOnly, kSystem };
  using Completion = std::function<void(bool shared, const std::string& error)>;

  ShareSheet(EngineCore& engine, WorkerPool& workers, Mode mode);
  ~ShareSheet();
  ShareSheet(const ShareSheet&) = delete;
  ShareSheet& operator=(const ShareSheet&) = delete;

  Mode mode() const { return mode_; }
  void set_mode(Mode mode) { mode_ = mode; }

  void Share(const std::filesystem::path& file, Completion done);
  // Headless: the requests since the last call.
  std::vector<ShareRequest> TakeRequests();

  static std::string MediaTypeOf(const std::filesystem::path& file);

 private:
  void Reap(int pid, Completion done, MainThreadQueue::Job job);
  void ReapLoop();

  EngineCore& engine_;
  WorkerPool& workers_;
  Mode mode_;
  std::vector<ShareRequest> requests_;
  // Children waited for by one reaper thread, which ends at quit even if a
  // child is still open (the share target outlives us then).
  struct Child {
    int pid;
    Completion done;
    MainThreadQueue::Job job;  // valid on the virtual clock only
  };
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Child> children_;
  std::thread reaper_;
  bool stopping_ = false;
};

}  // namespace platform
