#include "batch/WorkbookFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "batch/TargetCell.h"
#include "platform/FileOps.h"
#include "text/TextOps.h"

namespace tessaly::batch {
namespace {

constexpr int kMostTries = 9999;
constexpr std::string_view kTemporaryMark = "修改";

std::string WithSlash(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

// The folder part of a path, ending with '/'; "./" for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

struct NameParts {
  std::string stem;
  std::string extension;  // from the last '.', empty when the name has none
};

NameParts SplitName(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return {fileName, {}};
  return {fileName.substr(0, dot), fileName.substr(dot)};
}

// Anything at the path, a dangling link included, and anything we cannot rule out.
bool PathTaken(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  return errno != ENOENT;
}

std::string Numbered(int n) { return n == 1 ? std::string() : " (" + std::to_string(n) + ")"; }

void RemoveIfPresent(const std::string& path) {
  struct stat st;
  if (!path.empty() && ::lstat(path.c_str(), &st) == 0) platform::RemoveFile(path);
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The file a path finally names, links resolved; empty when it cannot be resolved.
std::string ResolvedPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// Gives `file` the owner and group of `owner` (only a run as root may give a file away).
// False when they cannot be kept: the new file would lock its owner or group out.
bool KeepOwner(const std::string& file, const struct stat& owner) {
  struct stat now;
  if (::lstat(file.c_str(), &now) != 0) return false;
  if (now.st_uid == owner.st_uid && now.st_gid == owner.st_gid) return true;
  return ::chown(file.c_str(), owner.st_uid, owner.st_gid) == 0;
}

// Renames `from` into `folder` under `fileName` or the next free name, never replacing
// anything. 0 and `placed` set, or the errno of the rename.
int RenameToFreeName(const std::string& from, const std::string& folder,
                     const std::string& fileName, std::string& placed) {
  for (int tries = 0; tries < kMostTries; ++tries) {
    const std::string to = FreePathInFolder(folder, fileName);
    if (to.empty()) return EEXIST;
    const int error = platform::RenameNoReplace(from, to);
    if (error == 0) {
      placed = to;
      return 0;
    }
    // Another program took the name between the look and the rename: take the next one.
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// A synced copy of `source` in `folder` under its name or the next free one, with the
// source's permission bits; the copy's path, or empty when nothing was left behind.
std::string CopyIntoFolder(const std::string& source, const std::string& folder,
                           const std::string& fileName) {
  struct stat st;
  if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const std::string temporary = FreeTemporaryPath(folder + fileName);
  if (temporary.empty()) return {};
  if (platform::CopyToNewFile(source, temporary, 0600) != 0) return {};
  std::string placed;
  if (platform::SetPermissions(temporary, st.st_mode & 07777) != 0 ||
      RenameToFreeName(temporary, folder, fileName, placed) != 0) {
    RemoveIfPresent(temporary);
    return {};
  }
  if (platform::SyncDirectory(folder) != 0) {
    platform::RemoveFile(placed);
    return {};
  }
  return placed;
}

}  // namespace

std::string WorkbookFileName(const std::string& path) {
  const int slash = text::FindTextFromEnd(path, "/");
  if (slash < 0) return path;
  return text::RightPart(path, text::TextLength(path) - slash);
}

std::string FreePathInFolder(const std::string& folder, const std::string& fileName) {
  const NameParts parts = SplitName(fileName);
  for (int n = 1; n <= kMostTries; ++n) {
    std::string candidate = folder + parts.stem + Numbered(n) + parts.extension;
    if (!PathTaken(candidate)) return candidate;
  }
  return {};
}

std::string FreeTemporaryPath(const std::string& path) {
  const std::string folder = path.rfind('/') == std::string::npos ? std::string() : FolderOf(path);
  const NameParts parts = SplitName(WorkbookFileName(path));
  for (int n = 1; n <= kMostTries; ++n) {
    std::string candidate =
        folder + parts.stem + std::string(kTemporaryMark) + Numbered(n) + parts.extension + ".tmp";
    if (!PathTaken(candidate)) return candidate;
  }
  return {};
}

bool WorkbookMayChange(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  const auto heldOpen = [](const std::string& file) {
    const std::string folder = FolderOf(file);
    const std::string name = WorkbookFileName(file);
    // A lock file whose name would be too long cannot exist, so it holds nothing.
    const auto lockAt = [](const std::string& lock) {
      struct stat st;
      if (::lstat(lock.c_str(), &st) == 0) return true;
      return errno != ENOENT && errno != ENAMETOOLONG;
    };
    return lockAt(folder + ".~lock." + name + "#") || lockAt(folder + "~$" + name);
  };
  if (heldOpen(path)) return false;
  if (IsSymbolicLink(path)) {
    const std::string target = ResolvedPath(path);
    if (target.empty() || heldOpen(target)) return false;
  }
  return true;
}

FileVersion VersionOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool SameVersion(const FileVersion& a, const FileVersion& b) {
  const auto same = [](const timespec& x, const timespec& y) {
    return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
  };
  return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         same(a.modified, b.modified) && same(a.statusChanged, b.statusChanged);
}

bool EnsureFolder(const std::string& folder) {
  struct stat st;
  if (folder.empty()) return false;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Create the missing levels from the top down; a level made meanwhile is fine.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string level = folder.substr(0, slash);
    if (!level.empty() && ::stat(level.c_str(), &st) != 0) {
      const int error = platform::MakeDirectory(level);
      if (error != 0 && error != EEXIST) return false;
    }
    if (slash == std::string::npos) break;
  }
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool BackupWorkbook(const std::string& path, const std::string& backupFolder) {
  if (!EnsureFolder(backupFolder)) return false;
  return !CopyIntoFolder(path, WithSlash(backupFolder), WorkbookFileName(path)).empty();
}

void PendingFolderSyncs::Add(const std::string& folder) {
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) {
    folders_.push_back(folder);
  }
}

void PendingFolderSyncs::SyncAll() {
  for (const std::string& folder : folders_) platform::SyncDirectory(folder);
  folders_.clear();
}

bool SaveChangedWorkbook(workbook::WorkbookSession& session, const std::string& path,
                         const FileVersion& read, PendingFolderSyncs* pending) {
  const auto closeWorkbook = [&session] { CloseWorkbook(session); };
  // A link is written through to its target, in the target's folder, and stays a link.
  const std::string target = IsSymbolicLink(path) ? ResolvedPath(path) : path;
  struct stat st;
  if (target.empty() || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    closeWorkbook();
    return false;
  }
  const std::string temporary = FreeTemporaryPath(target);
  if (temporary.empty()) {
    closeWorkbook();
    return false;
  }
  const bool saved = session.SaveWorkbookAs(temporary);
  closeWorkbook();
  // A failed save leaves nothing behind; what is at the name now is another program's
  // (it took the name between the look and the save) and stays.
  if (!saved) return false;
  // Another program may have saved the workbook since it was read; its version wins.
  if (!KeepOwner(temporary, st) || !SameVersion(read, VersionOf(target)) ||
      platform::SetPermissions(temporary, st.st_mode & 07777) != 0 ||
      platform::RenameReplacing(temporary, target) != 0) {
    RemoveIfPresent(temporary);
    return false;
  }
  // The new file is in place; a failed folder sync only leaves its durability unconfirmed.
  if (pending != nullptr) {
    pending->Add(FolderOf(target));
  } else {
    platform::SyncDirectory(FolderOf(target));
  }
  return true;
}

bool MoveOutWorkbook(const std::string& path, const std::string& moveOutFolder) {
  if (!EnsureFolder(moveOutFolder)) return false;
  const std::string folder = WithSlash(moveOutFolder);
  const std::string fileName = WorkbookFileName(path);
  // A link is not renamed away (a relative one would dangle): its workbook is copied.
  if (!IsSymbolicLink(path)) {
    std::string placed;
    const int error = RenameToFreeName(path, folder, fileName, placed);
    if (error == 0) {
      platform::SyncDirectory(folder);
      platform::SyncDirectory(FolderOf(path));
      return true;
    }
    if (error != EXDEV) return false;
  }
  const std::string copy = CopyIntoFolder(path, folder, fileName);
  if (copy.empty()) return false;
  if (platform::RemoveFile(path) != 0) {
    platform::RemoveFile(copy);
    return false;
  }
  platform::SyncDirectory(FolderOf(path));
  return true;
}

}  // namespace tessaly::batch
