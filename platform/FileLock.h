#pragma once
// The lock a run holds on a workbook from its read until its rename, so that two runs
// (or a run and any program that takes POSIX record or open-file-description locks)
// never both change one file and lose one of the changes. The lock is an exclusive
// open-file-description lock on the whole file, taken without waiting; it goes with the
// descriptor, so closing it releases the lock.

#include <sys/stat.h>

#include <string>

namespace tessaly::platform {

enum class LockState {
  Held,           // this lock holds the file
  HeldElsewhere,  // another open file, in this process or another, holds a lock on it
  NotLockable,    // no lock could be taken (not writable by us, not a regular file,
                  // a file system without locks); the steps after decide on their own
};

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  // Locks the regular file at `path` (links followed; opened without blocking).
  LockState Acquire(const std::string& path);
  bool Held() const { return fd_ >= 0; }
  // Whether the file now at `path` is the file this lock holds; false when not held.
  bool HoldsFileAt(const std::string& path) const;
  void Release();

 private:
  int fd_ = -1;
  struct stat locked_ {};
};

}  // namespace tessaly::platform
