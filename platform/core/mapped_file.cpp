#include "platform/core/mapped_file.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// One guarded read on this thread; guards nest (a guarded read may guard
// another file).
struct Guard {
  sigjmp_buf jump;
  const char* begin;
  const char* end;
  Guard* outer;
};

thread_local Guard* t_guard = nullptr;
struct sigaction g_previous_action;

// A fault inside a guarded range goes back to its guard; anything else goes
// to whatever handled SIGBUS before us, or ends the process as it would
// have without us.
void OnSigbus(int signal_number, siginfo_t* info, void* context) {
  const char* address = static_cast<const char*>(info->si_addr);
  for (Guard* g = t_guard; g; g = g->outer)
    if (address >= g->begin && address < g->end) siglongjmp(g->jump, 1);
  if (g_previous_action.sa_flags & SA_SIGINFO) {
    if (g_previous_action.sa_sigaction) g_previous_action.sa_sigaction(signal_number, info, context);
    return;
  }
  if (g_previous_action.sa_handler != SIG_DFL && g_previous_action.sa_handler != SIG_IGN) {
    g_previous_action.sa_handler(signal_number);
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
  raise(SIGBUS);
}

void InstallSigbusHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = &OnSigbus;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous_action);
  });
}

const char kEmpty[1] = {0};

}  // namespace

std::unique_ptr<MappedFile> MappedFile::Open(const std::filesystem::path& path, std::string& error) {
  // O_NONBLOCK: opening a pipe would otherwise wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open " + path.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path.string() + " is not a regular file";
    ::close(fd);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  if (size == 0) {
    ::close(fd);
    return std::unique_ptr<MappedFile>(new MappedFile(kEmpty, 0));
  }
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  int map_errno = errno;
  ::close(fd);  // the mapping keeps the file open
  if (data == MAP_FAILED) {
    error = "cannot map " + path.string() + ": " + std::strerror(map_errno);
    return nullptr;
  }
  // Starts reading ahead a file that is not in the cache yet.
  ::madvise(data, size, MADV_WILLNEED);
  return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const char*>(data), size));
}

MappedFile::~MappedFile() {
  if (size_ > 0) ::munmap(const_cast<char*>(data_), size_);
}

void MappedFile::Release(const char* begin, const char* end) const {
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto low = reinterpret_cast<uintptr_t>(std::max(begin, data_));
  const auto high = reinterpret_cast<uintptr_t>(std::min(end, data_ + size_));
  const uintptr_t first = (low + page - 1) & ~(page - 1), last = high & ~(page - 1);
  // A private mapping of a file that is only read: dropping its pages loses
  // nothing.
  if (size_ > 0 && last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

bool MappedFile::ReadGuarded(void (*read)(void* context), void* context) const {
  InstallSigbusHandler();
  Guard guard;
  guard.begin = data_;
  guard.end = data_ + size_;
  guard.outer = t_guard;
  if (sigsetjmp(guard.jump, 1) != 0) {
    t_guard = guard.outer;
    return false;
  }
  t_guard = &guard;
  read(context);
  t_guard = guard.outer;
  return true;
}

}  // namespace platform
