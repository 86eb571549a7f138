// RunFolder: this run's own folder for working files (videos being made,
// copies handed to the share sheet) under a parent in the app's cache
// folder. It is locked (flock) for as long as the run lives, so opening one
// can tell the folders of earlier runs — unlocked, their process gone, even
// killed — from those of runs still going on, and removes the former.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class RunFolder {
 public:
  // Null (with `error`) when the folder cannot be made.
  static std::unique_ptr<RunFolder> Open(const std::filesystem::path& parent, std::string& error);
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A name not used before in this folder: stem + "-" + number + extension.
  std::string UniqueName(std::string_view stem, std::string_view extension);

  // Removes what earlier runs left under `parent`: their folders and any
  // stray file. Folders of live runs are kept. Returns how many went.
  static int RemoveEarlierRuns(const std::filesystem::path& parent);

 private:
  RunFolder(std::filesystem::path path, int lock_fd) : path_(std::move(path)), lock_fd_(lock_fd) {}
  std::filesystem::path path_;
  int lock_fd_;
  std::atomic<int> counter_{0};
};

}  // namespace platform
