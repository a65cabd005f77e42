#include "platform/FileLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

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

int SetWholeFileLock(int fd, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however it grows
  return ::fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

}  // namespace

LockState FileLock::Acquire(const std::string& path) {
  Release();
  if (FaultPoint("LockFile", path) != 0) return LockState::NotLockable;
  // Looked at first: a device or FIFO at the path is not opened at all.
  struct stat atPath {};
  if (::stat(path.c_str(), &atPath) != 0 || !S_ISREG(atPath.st_mode)) return LockState::NotLockable;
  const int fd = OpenForLock(path);
  if (fd < 0) return LockState::NotLockable;
  auto file = std::make_shared<const OpenDescriptor>(fd);
  struct stat info {};
  // Swapped for something else between the look and the open: neither locked nor read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return LockState::NotLockable;
  file_ = std::move(file);
  locked_ = info;
  if (const int error = SetWholeFileLock(fd, F_WRLCK); error != 0)
    return LockedByOther(error) ? LockState::HeldElsewhere : LockState::NotLockable;
  held_ = true;
  return LockState::Held;
}

bool FileLock::HoldsFileAt(const std::string& path) const {
  struct stat atPath {};
  return held_ && FileStatus(path, atPath) == 0 && Holds(atPath);
}

bool FileLock::Holds(const struct stat& atPath) const {
  return held_ && atPath.st_dev == locked_.st_dev && atPath.st_ino == locked_.st_ino;
}

std::shared_ptr<InputFile> FileLock::File() const {
  return file_ ? InputFile::Over(file_, locked_) : nullptr;
}

void FileLock::Release() {
  // Closing the last descriptor releases the lock; a reader still open would keep it.
  if (held_ && file_.use_count() > 1) SetWholeFileLock(file_->Get(), F_UNLCK);
  file_.reset();
  held_ = false;
}

std::shared_ptr<const OpenDescriptor> FileLock::ReleaseKeepingOpen() {
  // The file stays open after this, so the lock is undone explicitly.
  if (held_ && file_) SetWholeFileLock(file_->Get(), F_UNLCK);
  held_ = false;
  return std::exchange(file_, nullptr);
}

}  // namespace tessaly::platform
