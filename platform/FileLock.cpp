#include "platform/FileLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FaultPoint.h"
#include "platform/FileOps.h"

namespace tessaly::platform {
namespace {

// A write lock needs a descriptor open for writing; nothing is written through it.
int OpenForLock(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// F_OFD_SETLK answers EAGAIN or EACCES when another lock is in the way.
bool LockedByOther(int error) { return error == EAGAIN || error == EACCES; }

}  // namespace

LockState FileLock::Acquire(const std::string& path) {
  Release();
  if (FaultPoint("LockFile", path) != 0) return LockState::NotLockable;
  const int fd = OpenForLock(path);
  if (fd < 0) return LockState::NotLockable;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return LockState::NotLockable;
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however it grows
  if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    const int error = errno;
    ::close(fd);
    return LockedByOther(error) ? LockState::HeldElsewhere : LockState::NotLockable;
  }
  fd_ = fd;
  locked_ = info;
  return LockState::Held;
}

bool FileLock::HoldsFileAt(const std::string& path) const {
  struct stat atPath {};
  return fd_ >= 0 && FileStatus(path, atPath) == 0 && atPath.st_dev == locked_.st_dev &&
         atPath.st_ino == locked_.st_ino;
}

void FileLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tessaly::platform
