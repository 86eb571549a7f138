// A read-only view of a whole file, for readers that parse large files in
// place: the file is mapped, so nothing is copied or zeroed up front and the
// pages come straight from the system's file cache.
//
// A mapping has one hazard: when another program shortens the file while it
// is mapped, touching a page past the new end raises SIGBUS, which would end
// the process. Reads of the bytes therefore run inside `ReadGuarded`, which
// turns that signal into a failed read. A file deleted while mapped stays
// readable to the end (the mapping keeps it alive).
//
//   std::string error;
//   auto file = MappedFile::Open(path, error);
//   if (!file) return Fail(error);
//   if (!file->ReadGuarded(&ParseAll, &state)) return Fail("the file was cut short");
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

class MappedFile {
 public:
  // Null, with a reason in `error`, when the path is not a readable regular
  // file (a folder, a pipe or a device is refused without waiting on it).
  static std::unique_ptr<MappedFile> Open(const std::filesystem::path& path, std::string& error);

  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const char* data() const { return data_; }
  size_t size() const { return size_; }

  // Gives the pages of [begin, end) that lie wholly inside it back to the
  // system: a reader done with a part of the file stops holding it in its
  // memory. The bytes stay the same; touching them again reads them afresh
  // from the file cache.
  void Release(const char* begin, const char* end) const;

  // Runs `read(context)` and returns true, or returns false as soon as the
  // file turns out to have shrunk under it; the read is then abandoned where
  // it stood. The calling thread is guarded; a read that starts threads of
  // its own runs each thread's part through `ReadGuarded` too.
  //
  // Abandoning skips the rest of `read` like a longjmp: `read` and what it
  // calls may keep no local objects that need destructors (keep such state
  // in `context`), and may touch the bytes only in their own code or in
  // plain C library calls (memchr, from_chars), never inside an allocation.
  bool ReadGuarded(void (*read)(void* context), void* context) const;

 private:
  MappedFile(const char* data, size_t size) : data_(data), size_(size) {}

  const char* data_;
  size_t size_;
};

}  // namespace platform
