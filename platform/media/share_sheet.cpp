/*
 * Copies a file into a folder of this run and starts a command on the copy, with both steps on a
 * worker. Share settles the folder, command and job on the calling thread first; results come back
 * through that job or a post to the main thread queue. Started children go into a list guarded by
 * `mutex_`, which one reaper thread polls until the destructor stops it. In record-only mode the
 * copy is made but no command runs, and the request is kept for TakeRequests.
 */
#include "platform/media/share_sheet.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/core/engine_core.h"
#include "platform/core/worker_pool.h"
#include "platform/media/media_services.h"
#include "platform/media/run_folder.h"

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr auto kReapInterval = std::chrono::milliseconds(50);

// A copy of `file` in its own new folder of the share folder, keeping the
// file's name for whoever receives it.
std::string CopyForSharing(const fs::path& file, const fs::path& folder, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    error = file.string() + " is not a file that can be shared";
    return {};
  }
  fs::create_directories(folder, ec);
  fs::path copy = folder / file.filename();
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    error = "cannot copy " + file.string() + " for sharing: " + ec.message();
    // The message is built before this call, which overwrites `ec`.
    fs::remove_all(folder, ec);
    return {};
  }
  return copy.string();
}

}  // namespace

ShareSheet::ShareSheet(EngineCore& engine, WorkerPool& workers, Mode mode)
    : engine_(engine), workers_(workers), mode_(mode) {}

ShareSheet::~ShareSheet() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined with the mutex released, since the reaper needs it to see `stopping_`. Commands still
  // running are not waited for.
  if (reaper_.joinable()) reaper_.join();
}

std::string ShareSheet::MediaTypeOf(const fs::path& file) {
  std::string ext = file.extension().string();
  // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
  // which a plain char can hold. "A.JPG" thus counts as ".jpg".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".mp4") return "video/mp4";
  return "application/octet-stream";
}

std::vector<ShareRequest> ShareSheet::TakeRequests() { return std::exchange(requests_, {}); }

void ShareSheet::Share(const fs::path& file, Completion done) {
  std::string error;
  RunFolder* shares = engine_.service<MediaServices>().runFolder(MediaServices::kSharesFolder, error);
  if (!shares) {
    // Posted rather than called, so `done` does not run inside Share.
    engine_.mainThread().Post([done, error] {
      if (done) done(false, error);
    });
    return;
  }
  // A folder per share keeps equal file names apart, as in share-1/clip.mp4 and share-2/clip.mp4.
  const fs::path folder = shares->path() / shares->UniqueName("share", "");
  const Mode mode = mode_;
  const std::string command = engine_.settings().Get("share.command", "xdg-open");
  // Begun before the work is queued, so on the virtual clock the job is already pending while the
  // worker has yet to start.
  MainThreadQueue::Job job = engine_.mainThread().BeginJob();
  workers_.Run([this, job, file, folder, mode, command, done] {
    std::string error;
    std::string copy = CopyForSharing(file, folder, error);
    if (copy.empty()) {
      job.Complete([done, error] {
        if (done) done(false, error);
      });
      return;
    }
    if (mode == Mode::kRecordOnly) {
      // `requests_` has no lock, so it is filled in the completion and not on the worker.
      job.Complete([this, done, copy] {
        requests_.push_back({copy, MediaTypeOf(copy)});
        if (done) done(true, {});
      });
      return;
    }
    // The command and the path are two plain arguments: nothing is
    // interpreted by a shell.
    std::vector<char*> argv = {const_cast<char*>(command.c_str()), const_cast<char*>(copy.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Standard output may carry the UI driver's answers.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The whole setting is the program name, looked up in PATH, so arguments in it are not split
    // off. Errors come back as the return value, hence strerror(rc) and not errno.
    int rc = posix_spawnp(&pid, command.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      std::string why = "cannot start the share command \"" + command + "\": " + std::strerror(rc);
      job.Complete([done, why] {
        if (done) done(false, why);
      });
      return;
    }
    // On real time the job ends with the start and the command's end is
    // reported whenever it comes; on the virtual clock the next frame waits
    // for it, as for any job with an end.
    const bool wait = engine_.time().mode() == FrameClock::Mode::kVirtual;
    if (!wait) job.Complete(nullptr);
    Reap(pid, done, wait ? job : MainThreadQueue::Job());
  });
}

void ShareSheet::Reap(int pid, Completion done, MainThreadQueue::Job job) {
  // Checking `stopping_` under the lock keeps a reaper from being started once the destructor has
  // set it. The thread is made with the first child and then stays joinable, so there is only one.
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  children_.push_back({pid, std::move(done), std::move(job)});
  if (!reaper_.joinable()) reaper_ = std::thread([this] { ReapLoop(); });
  wake_.notify_all();
}

void ShareSheet::ReapLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    for (auto it = children_.begin(); it != children_.end();) {
      int status = 0;
      // Asks for this pid alone, because waiting for any child would take exit statuses that
      // belong to other code in the process. Zero means still running.
      pid_t r = ::waitpid(it->pid, &status, WNOHANG);
      if (r == 0) {
        ++it;
        continue;
      }
      // Success is a normal exit with code 0. Exit code 3 reports "status 3", death by a signal
      // reports -1, and a failed waitpid reports the command as lost.
      const bool ok = r == it->pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      std::string why = ok ? std::string()
                           : r < 0 ? std::string("the share command was lost")
                                   : "the share command ended with status " +
                                         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      // Both are moved out first, because erase destroys the entry; it returns the next one, so
      // this path does not advance `it`.
      Completion done = std::move(it->done);
      MainThreadQueue::Job job = std::move(it->job);
      it = children_.erase(it);
      auto report = [done, ok, why] {
        if (done) done(ok, why);
      };
      // The job is valid only on the virtual clock; on real time it was completed at the start,
      // and the report is posted instead.
      if (job.valid()) job.Complete(report);
      else engine_.mainThread().Post(report);
    }
    // The wait releases the mutex, which lets Reap add children meanwhile, and shutdown ends it
    // without sitting out the interval.
    wake_.wait_for(lock, kReapInterval, [this] { return stopping_; });
  }
}

}  // namespace platform
