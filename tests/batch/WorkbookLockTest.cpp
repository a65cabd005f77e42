// A workbook another program holds a kernel lock on is read but not changed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/InputFile.h"
#include "tests/support/BatchTestSupport.h"
#include "workbook/xls/XlsWorkbook.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::testing {
namespace {

// Takes a write lock of the given kind on the whole file through a new descriptor.
int LockWhole(const std::string& path, int command) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fd >= 0 && ::fcntl(fd, command, &whole) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A child process that holds a classic POSIX record lock on `path` until it is killed.
pid_t HoldPosixLockInChild(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const bool locked = LockWhole(path, F_SETLK) >= 0;
    [[maybe_unused]] const ssize_t n = ::write(ready[1], locked ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  const bool locked = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
  ::close(ready[0]);
  ::close(ready[1]);
  if (!locked) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

TEST(WorkbookLockTest, ALockedWorkbookIsInUseWhoeverHoldsTheLock) {
  const struct {
    const char* holder;
    // Takes the lock; gives back what releases it.
    std::function<std::function<void()>(const std::string& path)> lock;
  } cases[] = {
      {"a POSIX record lock of another process",
       [](const std::string& path) -> std::function<void()> {
         const pid_t child = HoldPosixLockInChild(path);
         if (child < 0) return nullptr;
         return [child] {
           ::kill(child, SIGKILL);
           ::waitpid(child, nullptr, 0);
         };
       }},
      {"an open-file-description lock of another open file",
       [](const std::string& path) -> std::function<void()> {
         const int fd = LockWhole(path, F_OFD_SETLK);
         if (fd < 0) return nullptr;
         return [fd] { ::close(fd); };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holder);
    TempDir scan;
    CopyFixture("january.xls", scan / "a.xls");
    const FileSnapshot before = Snapshot(scan / "a.xls");
    const std::function<void()> release = c.lock(scan / "a.xls");
    ASSERT_TRUE(release);
    const RunResult locked = RunStartCommand(FindReplaceInputs("一月", "1月"), scan.Path());
    // Read all the same: a workbook the rule leaves alone keeps its ordinary line.
    const RunResult unchanged = RunStartCommand(FindReplaceInputs("三月", "3月"), scan.Path());
    release();
    EXPECT_EQ(locked.lines, std::vector<std::string>{"【文件被占用未修改】\r\n"});
    EXPECT_EQ(locked.reports.at(0).reason, "locked by another program");
    EXPECT_EQ(unchanged.lines, std::vector<std::string>{"【未符合不替换】\r\n"});
    EXPECT_TRUE(Snapshot(scan / "a.xls") == before);
    EXPECT_TRUE(TemporaryFilesUnder(scan.Path()).empty());
    // Released, the lock holds nothing back.
    const RunResult free = RunStartCommand(FindReplaceInputs("一月", "1月"), scan.Path());
    EXPECT_EQ(free.lines, std::vector<std::string>{"【发现替换】 \r\n"});
  }
}

// How many of this process's descriptors are open on the file `st` names, and whether
// the descriptor `fd` holds an open-file-description lock (its fdinfo lists it).
int DescriptorsOpenOn(const struct stat& st) {
  int open = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    struct stat at {};
    if (::stat(entry.path().c_str(), &at) == 0 && at.st_dev == st.st_dev && at.st_ino == st.st_ino)
      ++open;
  }
  return open;
}

bool HoldsOfdLock(int fd) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  std::stringstream text;
  text << info.rdbuf();
  return text.str().find("OFDLCK") != std::string::npos;
}

// The workbook is opened once: the descriptor that holds the lock is the one the engine
// reads, so the file locked is the file read, and no other descriptor is open on it.
TEST(WorkbookLockTest, TheEngineReadsTheDescriptorThatHoldsTheLock) {
  for (const char* name : {"january.xls", "january.xlsx"}) {
    SCOPED_TRACE(name);
    TempDir scan;
    const std::string path =
        scan / (std::string("a") + std::filesystem::path(name).extension().string());
    CopyFixture(name, path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    int descriptors = -1;
    bool locked = false;
    const auto seen = [&](workbook::InputFilePointer file) {
      descriptors = DescriptorsOpenOn(st);
      locked = HoldsOfdLock(file->Descriptor());
    };
    const workbook::EngineOpeners real = workbook::DefaultEngines();
    const auto watched = [&](const workbook::EngineOpeners::Opener& open) {
      return [&seen, open](workbook::InputFilePointer file, const workbook::ReadHint& hint) {
        seen(file);
        return open(std::move(file), hint);
      };
    };
    const workbook::EngineOpeners engines{watched(real.zipPackage), watched(real.compoundFile)};
    batch::CommandInputs inputs = FindReplaceInputs("一月", "1月");
    inputs.filePattern = "*" + std::filesystem::path(name).extension().string();
    const RunResult run = RunStartCommand(inputs, scan.Path(), QuietEnvironment(), {}, engines);
    EXPECT_EQ(run.lines, std::vector<std::string>{"【发现替换】 \r\n"});
    EXPECT_EQ(descriptors, 1);
    EXPECT_TRUE(locked);
  }
}

}  // namespace
}  // namespace tessaly::testing
