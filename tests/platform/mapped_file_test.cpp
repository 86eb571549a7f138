// Mapped files: their bytes, what is refused without waiting, and reads that
// survive the file being cut short under them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/core/mapped_file.h"
#include "test_support.h"

using platform::MappedFile;

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sums every byte: a read that touches all pages.
struct Sum {
  const MappedFile* file;
  unsigned total = 0;
  static void Run(void* self) {
    auto* s = static_cast<Sum*>(self);
    for (size_t i = 0; i < s->file->size(); ++i) s->total += static_cast<unsigned char>(s->file->data()[i]);
  }
};

}  // namespace

TEST(MappedFile, HoldsTheFilesBytes) {
  testing_support::TempDir dir;
  const std::string text = "v 1 2 3\nf 1 1 1\n";
  WriteFile(dir.path() / "a.obj", text);
  WriteFile(dir.path() / "empty.obj", "");
  std::string error;
  auto file = MappedFile::Open(dir.path() / "a.obj", error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(std::string(file->data(), file->size()), text);
  auto empty = MappedFile::Open(dir.path() / "empty.obj", error);
  ASSERT_TRUE(empty) << error;
  EXPECT_EQ(empty->size(), 0u);
}

TEST(MappedFile, RefusesWhatIsNotARegularFileWithoutWaitingOnIt) {
  testing_support::TempDir dir;
  const auto fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // opening it to read would wait for a writer
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {dir.path(), dir.path().string() + " is not a regular file"},
      {fifo, fifo.string() + " is not a regular file"},
      {dir.path() / "missing", "cannot open " + (dir.path() / "missing").string() + ": No such file or directory"},
  };
  for (const auto& [path, reason] : cases) {
    std::string error;
    EXPECT_EQ(MappedFile::Open(path, error), nullptr) << path;
    EXPECT_EQ(error, reason);
  }
}

TEST(MappedFile, AGuardedReadOfAFileCutShortFailsAndTheNextReadWorks) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "big";
  WriteFile(path, std::string(1 << 20, 'x'));
  std::string error;
  auto file = MappedFile::Open(path, error);
  ASSERT_TRUE(file) << error;
  Sum whole{file.get()};
  EXPECT_TRUE(file->ReadGuarded(&Sum::Run, &whole));
  EXPECT_EQ(whole.total, unsigned{'x'} << 20);

  ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
  Sum cut{file.get()};
  EXPECT_FALSE(file->ReadGuarded(&Sum::Run, &cut));
  EXPECT_EQ(cut.total, unsigned{'x'} * 4096);  // it stopped at the first missing page

  // Once the file is whole again the same mapping reads again.
  WriteFile(path, std::string(1 << 20, 'y'));
  Sum again{file.get()};
  EXPECT_TRUE(file->ReadGuarded(&Sum::Run, &again));
  EXPECT_EQ(again.total, unsigned{'y'} << 20);
}

TEST(MappedFile, ReleasedPagesLeaveTheProcessAndReadTheSameAgain) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "big";
  std::string text(4 << 20, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  WriteFile(path, text);
  std::string error;
  auto file = MappedFile::Open(path, error);
  ASSERT_TRUE(file) << error;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const long pages = static_cast<long>(file->size() / page);
  auto resident_pages = [] {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident;
  };
  Sum whole{file.get()};
  ASSERT_TRUE(file->ReadGuarded(&Sum::Run, &whole));
  const long before = resident_pages();
  // Half a page in from each end: only the pages wholly inside go.
  file->Release(file->data() + page / 2, file->data() + file->size() - page / 2);
  EXPECT_GE(before - resident_pages(), pages - 2 - 64);  // slack for the test's own pages
  EXPECT_EQ(std::string(file->data(), file->size()), text);
  Sum again{file.get()};
  ASSERT_TRUE(file->ReadGuarded(&Sum::Run, &again));
  EXPECT_EQ(again.total, whole.total);
}
