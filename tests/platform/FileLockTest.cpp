#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/FileLock.h"
#include "platform/SideWork.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace tessaly::platform {
namespace {

using tessaly::testing::TempDir;
using tessaly::testing::WriteBytes;

// Whether another open file could take a write lock on the whole file now.
bool LockableElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  const bool locked = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
  if (fd >= 0) ::close(fd);
  return locked;
}

std::string ReadAll(const InputFile& file) {
  std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
  return file.ReadAt(0, bytes.data(), bytes.size()) == 0 ? bytes : "(unreadable)";
}

// The file the lock opened is the one its readers read, whatever is put at the path after;
// releasing the lock ends it at once, though a reader of its file is still open.
TEST(FileLock, ItsReadersReadTheFileLockedAndItsReleaseIsNotHeldBackByThem) {
  TempDir dir;
  const std::string path = WriteBytes(dir / "a.xlsx", "locked version");
  FileLock lock;
  ASSERT_EQ(lock.Acquire(path), LockState::Held);
  const std::shared_ptr<InputFile> reader = lock.File();
  ASSERT_TRUE(reader);
  WriteBytes(dir / "new", "another file");
  ASSERT_EQ(std::rename((dir / "new").c_str(), path.c_str()), 0);
  EXPECT_EQ(ReadAll(*reader), "locked version");
  EXPECT_FALSE(lock.HoldsFileAt(path));

  // The locked file, no longer at any path, opened anew through the reader's descriptor.
  const std::string locked = "/proc/self/fd/" + std::to_string(reader->Descriptor());
  EXPECT_FALSE(LockableElsewhere(locked));
  lock.Release();
  EXPECT_TRUE(LockableElsewhere(locked));
  EXPECT_EQ(ReadAll(*reader), "locked version");
}

// A file locked elsewhere is still opened for reading; what is no regular file is not.
TEST(FileLock, AFileLockedElsewhereIsStillReadAndNoOtherKindIsOpened) {
  TempDir dir;
  const std::string path = WriteBytes(dir / "a.xls", "held by another program");
  const int elsewhere = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(elsewhere, F_OFD_SETLK, &whole), 0);
  FileLock lock;
  EXPECT_EQ(lock.Acquire(path), LockState::HeldElsewhere);
  EXPECT_FALSE(lock.Held());
  ASSERT_TRUE(lock.File());
  EXPECT_EQ(ReadAll(*lock.File()), "held by another program");
  ::close(elsewhere);

  const std::string fifo = dir / "fifo.xls";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(lock.Acquire(fifo), LockState::NotLockable);
  EXPECT_FALSE(lock.File());
}

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A lock released with its file kept open no longer keeps anyone out, and the files handed
// to the side threads are all closed once they are finished; they can be used again after.
TEST(SideWork, LocksReleasedKeepingTheirFilesOpenAreUnlockedAndClosedByFinish) {
  TempDir dir;
  std::vector<std::string> paths;
  std::vector<int> descriptors;
  SideWork closer;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 8; ++i) {
      paths.push_back(WriteBytes(dir / ("w" + std::to_string(round) + std::to_string(i)), "x"));
      FileLock lock;
      ASSERT_EQ(lock.Acquire(paths.back()), LockState::Held);
      std::shared_ptr<const OpenDescriptor> file = lock.ReleaseKeepingOpen();
      ASSERT_TRUE(file);
      EXPECT_FALSE(lock.Held());
      EXPECT_TRUE(LockableElsewhere(paths.back())) << "released, though still open";
      descriptors.push_back(file->Get());
      closer.Close(std::move(file));
    }
    closer.Finish();
    for (const int fd : descriptors) EXPECT_FALSE(IsOpen(fd)) << fd;
    descriptors.clear();
  }
}

}  // namespace
}  // namespace tessaly::platform
