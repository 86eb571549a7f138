#include "platform/media/run_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = ".lock";
constexpr std::string_view kRunPrefix = "run-";
constexpr std::string_view kNewPrefix = ".new-run-";

std::string RandomSuffix() {
  std::random_device device;
  std::uniform_int_distribution<uint64_t> pick;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(pick(device)));
  return text;
}

// True when nobody holds the folder's lock (its run has ended).
bool Abandoned(const fs::path& folder) {
  int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT;
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

std::unique_ptr<RunFolder> RunFolder::Open(const fs::path& parent, std::string& error) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  RemoveEarlierRuns(parent);
  // Made under a name the clean-up of other runs leaves alone, locked, then
  // given its final name: no other run ever sees it unlocked.
  const std::string id = std::to_string(::getpid()) + "-" + RandomSuffix();
  fs::path staging = parent / (std::string(kNewPrefix) + id);
  fs::path final_path = parent / (std::string(kRunPrefix) + id);
  if (::mkdir(staging.c_str(), 0700) != 0) {
    error = "cannot make " + staging.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  int fd = ::open((staging / kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(staging.c_str(), final_path.c_str()) != 0) {
    error = "cannot lock " + staging.string() + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    fs::remove_all(staging, ec);
    return nullptr;
  }
  return std::unique_ptr<RunFolder>(new RunFolder(final_path, fd));
}

RunFolder::~RunFolder() {
  // The files stay for whoever still reads them (a share target); the next
  // run removes them.
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::string RunFolder::UniqueName(std::string_view stem, std::string_view extension) {
  return std::string(stem) + "-" + std::to_string(++counter_) + std::string(extension);
}

int RunFolder::RemoveEarlierRuns(const fs::path& parent) {
  std::error_code ec;
  int removed = 0;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    const std::string name = entry.filename().string();
    const bool is_dir = it->is_directory(ec) && !it->is_symlink(ec);
    bool remove = false;
    if (is_dir && name.starts_with(kRunPrefix)) {
      remove = Abandoned(entry);
    } else if (is_dir && name.starts_with(kNewPrefix)) {
      // A run caught between making and naming its folder: only when old.
      auto age = now - fs::last_write_time(entry, ec);
      remove = !ec && age > std::chrono::hours(1);
    } else {
      remove = true;  // nothing else belongs here
    }
    if (remove && fs::remove_all(entry, ec) > 0) ++removed;
  }
  return removed;
}

}  // namespace platform
