#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/ClosingThread.h"
#include "platform/FileLock.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace tessaly::platform {
namespace {

using tessaly::testing::TempDir;
using tessaly::testing::WriteBytes;

bool LockableElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  const bool locked = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
  if (fd >= 0) ::close(fd);
  return locked;
}

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A lock released with its file kept open no longer keeps anyone out, and the files handed
// to the closing thread are all closed once it is finished; it can be used again after.
TEST(ClosingThread, LocksReleasedKeepingTheirFilesOpenAreUnlockedAndClosedByFinish) {
  TempDir dir;
  std::vector<std::string> paths;
  std::vector<int> descriptors;
  ClosingThread closer;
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
