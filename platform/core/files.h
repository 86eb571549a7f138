// The app's two folders: the persistent data folder (writable) and the
// streaming assets folder (read-only, shipped with the app). Paths given to
// them are relative and may not leave the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<uint8_t>;

// Resolves `relative` inside `root`; nullopt when it is absolute, empty or
// climbs out with "..".
std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& root,
                                                   std::string_view relative);

class DataFolder {
 public:
  // Creates the folder (mode 0700) when it does not exist.
  explicit DataFolder(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }
  std::optional<std::filesystem::path> FullPath(std::string_view relative) const {
    return ResolveInside(root_, relative);
  }

  bool Exists(std::string_view relative) const;
  bool DirectoryExists(std::string_view relative) const;
  bool CreateDirectories(std::string_view relative);
  // Names (relative to the folder) of the files in `directory` whose file
  // name matches `pattern` ('*' and '?' wildcards), sorted.
  std::vector<std::string> List(std::string_view directory, std::string_view pattern) const;
  std::optional<Bytes> ReadAllBytes(std::string_view relative) const;
  // Writes through a temporary file and a rename, so the file holds either
  // the old or the new bytes, never a mix; creates missing folders.
  bool WriteAllBytes(std::string_view relative, const Bytes& bytes);
  bool WriteAllText(std::string_view relative, std::string_view text);
  bool Delete(std::string_view relative);

 private:
  std::filesystem::path root_;
};

class StreamingAssets {
 public:
  explicit StreamingAssets(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& root() const { return root_; }
  bool Exists(std::string_view relative) const;
  std::optional<Bytes> ReadAllBytes(std::string_view relative) const;

 private:
  std::filesystem::path root_;
};

// Keeps the data folder for one process: a second process asking for the
// same folder is refused until the first one ends. The lock is the
// system's, on the folder itself: taking it writes nothing, and it goes
// with the process however that ends.
class DataFolderLock {
 public:
  enum class Status { kHeld, kInUse, kFailed };

  // Creates the folder (mode 0700) when there is none yet.
  explicit DataFolderLock(const std::filesystem::path& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  Status status() const { return status_; }
  // Why the lock is not held, for the user.
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  Status status_ = Status::kFailed;
  std::string error_;
};

bool MatchesPattern(std::string_view name, std::string_view pattern);
// Atomic replace of an arbitrary file (temporary file, fsync, rename, fsync of
// the folder).
bool WriteFileAtomically(const std::filesystem::path& path, const void* data, size_t size);
std::optional<Bytes> ReadFileBytes(const std::filesystem::path& path);

}  // namespace platform
