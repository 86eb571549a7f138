// GallerySaver: copies a finished file into an album of the gallery, which
// on the desktop is a folder in the pictures folder (see pictures_folder.h).
// On the saver's own worker, one save after the other (so the saves of one
// run take their numbers in the order asked): the bytes go to a hidden
// temporary file in the album and are flushed to disk, then the file claims
// the smallest free number from 1 in the name pattern ("Photo{0}.png") with
// a link that never replaces (EEXIST: the next number). Saves racing from threads or processes
// therefore never share a name, nothing in the album is overwritten, and a
// save killed part-way leaves only a hidden temporary, which the next start
// removes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class EngineCore;
class WorkerPool;

enum class MediaKind { kImage, kVideo };

struct GallerySaveResult {
  std::string error;  // empty: saved
  std::filesystem::path saved;
};

class GallerySaver {
 public:
  using Completion = std::function<void(const GallerySaveResult& result)>;

  explicit GallerySaver(EngineCore& engine);
  ~GallerySaver();

  // The album's folder (not made here).
  std::filesystem::path AlbumFolder(const std::string& album) const;
  // Copies `source` into `album` under `pattern`; `done` runs on the main
  // thread in a later frame.
  void Save(const std::filesystem::path& source, const std::string& album, const std::string& pattern,
            MediaKind kind, Completion done);
  // Removes the hidden temporaries of saves that were killed.
  int RemoveUnfinished(const std::string& album);

  // The work itself, on the calling thread; `copied` (if given) hears how
  // many bytes are in the temporary after each block.
  static GallerySaveResult SaveNow(const std::filesystem::path& source, const std::filesystem::path& album_folder,
                                   const std::string& pattern,
                                   const std::function<void(uint64_t copied)>& copied = nullptr);
  static int RemoveUnfinishedIn(const std::filesystem::path& album_folder);
  // A name that stays inside its folder: no separator, not hidden, not "." or "..".
  static bool IsPlainName(const std::string& name);

  static constexpr const char* kTemporaryPrefix = ".saving-";

 private:
  EngineCore& engine_;
  std::unique_ptr<WorkerPool> worker_;
};

}  // namespace platform
