/*
 * Publishes a file into an album so that a numbered name appears only once its bytes are stored.
 * Save checks the album name, then runs SaveNow on the single worker and reports back through the
 * main thread's queue. SaveNow writes a locked temporary, syncs it and links it to the first free
 * number. RemoveUnfinishedIn relies on the same lock to tell an abandoned temporary from one still
 * being written.
 */
#include "platform/media/gallery_saver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/engine_core.h"
#include "platform/core/worker_pool.h"
#include "platform/media/pictures_folder.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// A claim beyond this many names means something is wrong with the album.
constexpr int kMaxNumber = 1000000;

// Reads errno, so it must be called straight after the failing call.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Closes its descriptor on every return path; for the temporary this also gives up the lock.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Copies in blocks of 1 MiB until end of file. An empty source succeeds without calling `copied`.
bool CopyAll(int from, int to, std::string& error, const std::function<void(uint64_t)>& copied) {
  std::vector<char> buffer(1 << 20);
  uint64_t total = 0;
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Errno("cannot read the file");
      return false;
    }
    // write may accept fewer bytes than asked, so the rest of the block is offered again from
    // `done`.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        error = Errno("cannot write into the album");
        return false;
      }
      done += w;
    }
    total += static_cast<uint64_t>(n);
    if (copied) copied(total);
  }
}

// Replaces the first placeholder: "Photo{0}.png" with 3 gives "Photo3.png". The pattern must
// contain one, or replace throws; SaveNow checks that first.
std::string NameFor(const std::string& pattern, int number) {
  std::string name = pattern;
  name.replace(name.find("{0}"), 3, std::to_string(number));
  return name;
}

}  // namespace

// The length limit of 199 bytes leaves room for longer numbers, as SaveNow tests a pattern with
// number 1 only.
bool GallerySaver::IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.front() != '.' &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos && name.size() < 200;
}

GallerySaver::GallerySaver(EngineCore& engine) : engine_(engine), worker_(std::make_unique<WorkerPool>(1)) {}

GallerySaver::~GallerySaver() = default;

fs::path GallerySaver::AlbumFolder(const std::string& album) const {
  return ChoosePicturesFolder(engine_.settings()).folder / album;
}

GallerySaveResult GallerySaver::SaveNow(const fs::path& source, const fs::path& album_folder,
                                        const std::string& pattern, const std::function<void(uint64_t)>& copied) {
  GallerySaveResult result;
  // Exactly one placeholder is required: without it each number would give the same name and the
  // search below could not advance.
  const size_t slot = pattern.find("{0}");
  if (slot == std::string::npos || pattern.find("{0}", slot + 3) != std::string::npos ||
      !IsPlainName(NameFor(pattern, 1))) {
    result.error = "the name pattern \"" + pattern + "\" does not give a plain file name";
    return result;
  }
  // Not blocking: a pipe in place of the file must not hang the worker.
  Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  // Asks the open descriptor, not the path, so the type check and the copy concern the same file.
  struct stat info {};
  if (in.fd < 0 || ::fstat(in.fd, &info) != 0) {
    result.error = Errno("cannot open " + source.string());
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.error = source.string() + " is not a regular file";
    return result;
  }
  std::error_code ec;
  fs::create_directories(album_folder, ec);
  if (ec) {
    result.error = "cannot make the album " + album_folder.string() + ": " + ec.message();
    return result;
  }
  // The temporary is locked while it is written: the clean-up of a later
  // start removes only those whose writer is gone.
  Fd out;
  std::string temp;
  for (int attempt = 0; attempt < 5 && out.fd < 0; ++attempt) {
    temp = (album_folder / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
    out.fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out.fd < 0) break;
    // A clean-up may unlink the file before the lock is held. Comparing the inode behind the
    // descriptor with the one at the name detects this, and the loop makes a new temporary.
    struct stat opened {}, named {};
    if (::flock(out.fd, LOCK_EX) != 0 || ::fstat(out.fd, &opened) != 0 || ::stat(temp.c_str(), &named) != 0 ||
        opened.st_ino != named.st_ino) {
      ::close(out.fd);  // removed by a clean-up between making and locking it
      out.fd = -1;
    }
  }
  if (out.fd < 0) {
    result.error = Errno("cannot write into the album " + album_folder.string());
    return result;
  }
  ::fchmod(out.fd, 0644);
  // For failures after the temporary exists: removes it, so that an ordinary error leaves nothing
  // in the album.
  auto fail = [&](std::string why) {
    ::unlink(temp.c_str());
    result.error = std::move(why);
    return result;
  };
  std::string error;
  if (!CopyAll(in.fd, out.fd, error, copied)) return fail(error);
  // Must come before the link, or a crash could leave a numbered name with incomplete contents.
  if (::fsync(out.fd) != 0) return fail(Errno("cannot store the copy"));
  for (int number = 1; number <= kMaxNumber; ++number) {
    fs::path target = album_folder / NameFor(pattern, number);
    // link fails with EEXIST instead of replacing, so testing and claiming a name are one step.
    // With Photo1.png and Photo2.png present, the third try claims Photo3.png. Any other error
    // ends the save.
    if (::link(temp.c_str(), target.c_str()) == 0) {
      ::unlink(temp.c_str());
      Fd folder{::open(album_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
      // Stores the new folder entry as well. The save already counts as done, so a failure here is
      // not reported.
      if (folder.fd >= 0) ::fsync(folder.fd);
      result.saved = target;
      return result;
    }
    if (errno != EEXIST) return fail(Errno("cannot name the copy " + target.filename().string()));
  }
  return fail("the album has no free name left for \"" + pattern + "\"");
}

// Returns how many files it removed. A missing or unreadable folder sets `ec`, skips the loop and
// gives 0.
int GallerySaver::RemoveUnfinishedIn(const fs::path& album_folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(album_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    if (!path.filename().string().starts_with(kTemporaryPrefix) || !it->is_regular_file(ec)) continue;
    Fd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    // The system drops a lock when its holder exits, so getting it without waiting shows that no
    // writer is left.
    if (fd.fd < 0 || ::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) continue;  // still being written
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

int GallerySaver::RemoveUnfinished(const std::string& album) {
  if (!IsPlainName(album)) return 0;
  return RemoveUnfinishedIn(AlbumFolder(album));
}

void GallerySaver::Save(const fs::path& source, const std::string& album, const std::string& pattern, MediaKind,
                        Completion done) {
  if (!IsPlainName(album)) {
    GallerySaveResult result{"the album name \"" + album + "\" is not a plain folder name", {}};
    // Even an immediate refusal is posted, so the caller never sees `done` run inside its own call
    // to Save.
    engine_.mainThread().Post([done, result] {
      if (done) done(result);
    });
    return;
  }
  const fs::path folder = AlbumFolder(album);
  // The job is begun here, before the worker starts, and completed there. The lambda captures
  // copies, so the caller's strings need not outlive this call.
  MainThreadQueue::Job job = engine_.mainThread().BeginJob();
  worker_->Run([job, source, folder, pattern, done] {
    GallerySaveResult result = SaveNow(source, folder, pattern);
    job.Complete([done, result] {
      if (done) done(result);
    });
  });
}

}  // namespace platform
