/*
 * Reads, writes, lists and locks files for the two app folders. Each relative path first goes
 * through ResolveInside, and a refused path ends the call with false, nullopt or an empty list.
 * Writes funnel into WriteFileAtomically, which fills a temporary file, syncs it and renames it
 * over the target. DataFolderLock stands apart and holds a system lock through an open descriptor
 * on the folder.
 */
#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace platform {

std::optional<fs::path> ResolveInside(const fs::path& root, std::string_view relative) {
  if (relative.empty()) return std::nullopt;
  fs::path rel(relative);
  if (rel.is_absolute() || rel.has_root_name()) return std::nullopt;
  // Normalizing first lets harmless dots pass: "a/../b" becomes "b", while "a/../../b" becomes
  // "../b" and is refused below. This works on the text alone, so the path need not exist.
  fs::path normal = rel.lexically_normal();
  for (const auto& part : normal)
    if (part == "..") return std::nullopt;
  // A path such as "a/.." resolves to the root itself, which is why writing and deleting check for
  // it.
  if (normal.empty() || normal == ".") return root;
  return root / normal;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // Iterative wildcard match with backtracking on the last '*'.
  size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // Lets the last star swallow one more character and retries. For "aab" against "*ab", the
      // first try fails at the second "a"; restarting from there matches "ab".
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

DataFolderLock::DataFolderLock(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
  }
  // Close-on-exec keeps a program started from this process from inheriting the descriptor, and
  // the lock with it.
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = "cannot open the data folder " + folder.string() + ": " + std::strerror(errno);
    return;
  }
  // Non-blocking, so a folder already locked is reported at once instead of waited for.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    status_ = Status::kHeld;
    return;
  }
  // Only this error means another holder; after others the status stays kFailed.
  if (errno == EWOULDBLOCK) {
    status_ = Status::kInUse;
    error_ = "the data folder " + folder.string() +
             " is in use by another run of the app; close that one first, or give this one "
             "another folder with --data-dir";
  } else {
    error_ = "cannot lock the data folder " + folder.string() + ": " + std::strerror(errno);
  }
  ::close(fd_);
  // Keeps the destructor from closing the descriptor a second time.
  fd_ = -1;
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::optional<Bytes> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size < 0) return std::nullopt;
  in.seekg(0);
  Bytes bytes(static_cast<size_t>(size));
  // An empty file gives an empty result, not nullopt, which is kept for failures.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // A write may take only part of the data, so the loop moves on by what was accepted and
    // repeats a call interrupted by a signal.
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Makes a rename in the folder last through a crash. Failure is ignored, as the new file is
// already in place by then.
void SyncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

std::atomic<unsigned> temp_counter{0};

}  // namespace

bool WriteFileAtomically(const fs::path& path, const void* data, size_t size) {
  fs::path tmp = path;
  // The temporary file sits beside the target because a rename cannot cross file systems. Process
  // id and counter keep names apart between processes and threads.
  tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(temp_counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Synced before the rename, or a crash could leave the final name on incomplete data.
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
  // The close comes first in the condition so that it runs even after a failed write.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    // The unlink below may overwrite errno.
    const int why = errno;  // the caller may report it
    ::unlink(tmp.c_str());
    errno = why;
    return false;
  }
  SyncDirectory(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  return true;
}

DataFolder::DataFolder(fs::path root) : root_(std::move(root)) {
  std::error_code ec;
  fs::create_directories(root_, ec);
  ::chmod(root_.c_str(), 0700);
}

bool DataFolder::Exists(std::string_view relative) const {
  auto p = FullPath(relative);
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

bool DataFolder::DirectoryExists(std::string_view relative) const {
  auto p = FullPath(relative);
  std::error_code ec;
  return p && fs::is_directory(*p, ec);
}

bool DataFolder::CreateDirectories(std::string_view relative) {
  auto p = FullPath(relative);
  if (!p) return false;
  std::error_code ec;
  fs::create_directories(*p, ec);
  // Asks for the result because create_directories also returns false when the folder already
  // exists.
  return fs::is_directory(*p, ec);
}

std::vector<std::string> DataFolder::List(std::string_view directory,
                                          std::string_view pattern) const {
  std::vector<std::string> names;
  // Empty means the root here, although ResolveInside refuses an empty path.
  auto dir = directory.empty() ? std::optional<fs::path>(root_) : FullPath(directory);
  std::error_code ec;
  if (!dir || !fs::is_directory(*dir, ec)) return names;
  for (const auto& entry : fs::directory_iterator(*dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string file = entry.path().filename().string();
    // The pattern sees the bare file name, but the result is relative to the root: listing "saves"
    // gives "saves/a.dat". Subfolders are not searched.
    if (MatchesPattern(file, pattern))
      names.push_back(fs::relative(entry.path(), root_, ec).generic_string());
  }
  // Directory iteration has no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<Bytes> DataFolder::ReadAllBytes(std::string_view relative) const {
  auto p = FullPath(relative);
  if (!p) return std::nullopt;
  return ReadFileBytes(*p);
}

bool DataFolder::WriteAllBytes(std::string_view relative, const Bytes& bytes) {
  auto p = FullPath(relative);
  if (!p || *p == root_) return false;
  std::error_code ec;
  fs::create_directories(p->parent_path(), ec);
  return WriteFileAtomically(*p, bytes.data(), bytes.size());
}

bool DataFolder::WriteAllText(std::string_view relative, std::string_view text) {
  return WriteAllBytes(relative, Bytes(text.begin(), text.end()));
}

bool DataFolder::Delete(std::string_view relative) {
  auto p = FullPath(relative);
  if (!p || *p == root_) return false;
  std::error_code ec;
  // False also when nothing was there to remove.
  return fs::remove(*p, ec);
}

bool StreamingAssets::Exists(std::string_view relative) const {
  auto p = ResolveInside(root_, relative);
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

std::optional<Bytes> StreamingAssets::ReadAllBytes(std::string_view relative) const {
  auto p = ResolveInside(root_, relative);
  if (!p) return std::nullopt;
  return ReadFileBytes(*p);
}

}  // namespace platform
