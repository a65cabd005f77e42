#pragma once
// The lock a run holds on a workbook from its read until its rename, so that two runs
// (or a run and any program that takes POSIX record or open-file-description locks)
// never both change one file and lose one of the changes. The lock is an exclusive
// open-file-description lock on the whole file, taken without waiting; it goes with the
// descriptor, so closing it releases the lock.
//
// The descriptor opened for the lock is also the one the workbook is read through and
// its metadata taken from (File): one open of the workbook serves the lock, the read and
// the new file's attributes, and all three are of the same file.

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/InputFile.h"
#include "platform/OpenDescriptor.h"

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

  // Locks the regular file at `path` (links followed; opened without blocking, and not at
  // all when the path does not name a regular file, so that no device is ever opened).
  LockState Acquire(const std::string& path);
  bool Held() const { return held_; }
  // Whether the file now at `path` is the file this lock holds; false when not held.
  bool HoldsFileAt(const std::string& path) const;
  // The same for `atPath`, the status of what a path names, taken by the caller.
  bool Holds(const struct stat& atPath) const;
  // A reader of the file opened for the lock, held or not (HeldElsewhere), with its status
  // as opened; null when none could be opened for writing. Each reader holds its own bytes.
  std::shared_ptr<InputFile> File() const;
  // Releases the lock, also while readers of its file are still open.
  void Release();
  // The same, but the lock's open file is handed back rather than closed here, for the
  // caller to close where the cost of that close holds nothing up.
  std::shared_ptr<const OpenDescriptor> ReleaseKeepingOpen();

 private:
  std::shared_ptr<const OpenDescriptor> file_;
  struct stat locked_ {};
  bool held_ = false;
};

}  // namespace tessaly::platform
