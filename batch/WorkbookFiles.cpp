#include "batch/WorkbookFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

#include "batch/TargetCell.h"
#include "platform/FileOps.h"
#include "platform/InputFile.h"
#include "text/TextOps.h"

namespace tessaly::batch {
namespace {

constexpr int kMostTries = 9999;
// From this size on a workbook's new file is hashed as it is written.
constexpr off_t kHashedAsWritten = 4 << 20;
constexpr std::string_view kTemporaryMark = "修改";

std::string WithSlash(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

std::string FolderOf(const std::string& path) { return platform::FolderOfPath(path); }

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
  return platform::LinkStatus(path, st) != ENOENT;
}

std::string Numbered(int n) { return n == 1 ? std::string() : " (" + std::to_string(n) + ")"; }

// Candidate `n` of a name in `folder`: `fileName`, then "<stem> (2)<ext>"...
std::string NumberedPath(const std::string& folder, const std::string& fileName, int n) {
  const NameParts parts = SplitName(fileName);
  return folder + parts.stem + Numbered(n) + parts.extension;
}

// Whether the path is a symbolic link; nullopt when that cannot be told.
std::optional<bool> IsSymbolicLink(const std::string& path) {
  struct stat st;
  if (platform::LinkStatus(path, st) != 0) return std::nullopt;
  return S_ISLNK(st.st_mode);
}

// The file a path finally names, links resolved; empty when it cannot be resolved.
std::string ResolvedPath(const std::string& path) {
  std::string resolved;
  return platform::ResolvePath(path, resolved) == 0 ? resolved : std::string();
}

// The options every save of a workbook file shares: its temporary name beside it, and
// the mode and owner of `like` (only a run as root may give a file away; a new file whose
// owner or group cannot be kept would lock them out, so it is not put in place).
platform::SaveOptions WorkbookSaveOptions(const struct stat& like) {
  platform::SaveOptions options;
  options.temporaryName = WorkbookTemporaryName;
  options.mode = like.st_mode & 07777;
  options.owner = platform::FileOwner{like.st_uid, like.st_gid};
  return options;
}

// Renames `from` into `folder` under `fileName` or the next free name, never replacing
// anything. 0 and `placed` set, or the errno of the rename.
int RenameToFreeName(const std::string& from, const std::string& folder,
                     const std::string& fileName, std::string& placed) {
  // The rename itself is the look: a name taken, by now or by anyone meanwhile, refuses it.
  for (int n = 1; n <= kMostTries; ++n) {
    const std::string to = NumberedPath(folder, fileName, n);
    const int error = platform::RenameNoReplace(from, to);
    if (error == 0) {
      placed = to;
      return 0;
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// The copy is written into a temporary name in `folder` with the source's permission
// bits, then placed under the file's name or the next free one.
std::unique_ptr<FolderCopy> PrepareCopy(const std::string& source, const std::string& folder,
                                        const std::string& fileName) {
  auto copy = std::make_unique<FolderCopy>();
  std::shared_ptr<platform::InputFile> in;
  if (platform::InputFile::Open(source, in) != 0) return copy;
  copy->source = in;
  copy->target = folder + fileName;
  copy->options = WorkbookSaveOptions(in->Status());
  // A copy to restore from is the file as it was: its owner and group where this process
  // may give them, its extended attributes and ACL, its times.
  copy->options.ownerRequired = false;
  copy->options.attributesOf = in.get();
  copy->options.accessed = in->Status().st_atim;
  copy->options.modified = in->Status().st_mtim;
  copy->options.place = [folder, fileName](const std::string& temporary, std::string& placed) {
    return RenameToFreeName(temporary, folder, fileName, placed);
  };
  const auto write = [&in](platform::OutputFile& out) { return platform::CopyContent(*in, out); };
  copy->file = platform::PreparedSave::Prepare(copy->target, write, copy->options);
  copy->prepared = !copy->file.Failed();
  return copy;
}

// Where the copy now is, or empty when nothing was left behind.
std::string PlaceCopy(FolderCopy& copy) {
  if (!copy.prepared) return {};
  const platform::SaveResult saved = copy.file.Place(copy.target, copy.options);
  if (!saved.Saved()) return {};
  // A copy is only made to be relied on once the rename that placed it is durable.
  if (saved.folderSyncError != 0) {
    platform::RemoveFile(saved.placed);
    return {};
  }
  return saved.placed;
}

// A synced copy of `source` in `folder` under its name or the next free one; the copy's
// path, or empty when nothing was left behind.
std::string CopyIntoFolder(const std::string& source, const std::string& folder,
                           const std::string& fileName) {
  return PlaceCopy(*PrepareCopy(source, folder, fileName));
}

}  // namespace

std::string WorkbookFileName(const std::string& path) {
  const int slash = text::FindTextFromEnd(path, "/");
  if (slash < 0) return path;
  return text::RightPart(path, text::TextLength(path) - slash);
}

std::string FreePathInFolder(const std::string& folder, const std::string& fileName) {
  for (int n = 1; n <= kMostTries; ++n) {
    std::string candidate = NumberedPath(folder, fileName, n);
    if (!PathTaken(candidate)) return candidate;
  }
  return {};
}

std::string CandidatePathInFolder(const std::string& folder, const std::string& fileName, int n) {
  return n >= 1 && n <= kMostTries ? NumberedPath(folder, fileName, n) : std::string();
}

std::string WorkbookTemporaryName(const std::string& path, int n) {
  if (n < 1 || n > kMostTries) return {};
  const std::string folder = path.rfind('/') == std::string::npos ? std::string() : FolderOf(path);
  const NameParts parts = SplitName(WorkbookFileName(path));
  return folder + parts.stem + std::string(kTemporaryMark) + Numbered(n) + parts.extension + ".tmp";
}

std::string FreeTemporaryPath(const std::string& path) {
  for (int n = 1; n <= kMostTries; ++n) {
    std::string candidate = WorkbookTemporaryName(path, n);
    if (!PathTaken(candidate)) return candidate;
  }
  return {};
}

PathLook LookAtPath(const std::string& path) {
  PathLook look;
  struct stat entry {};
  look.error = platform::LinkStatus(path, entry);
  if (look.error != 0) return look;
  look.link = S_ISLNK(entry.st_mode);
  if (!look.link) {
    look.file = entry;
    look.target = path;
    return look;
  }
  look.error = platform::FileStatus(path, look.file);
  if (look.error == 0) look.target = ResolvedPath(path);
  return look;
}

bool WorkbookMayChange(const std::string& path) {
  return WorkbookMayChange(path, LookAtPath(path));
}

bool WorkbookMayChange(const std::string& path, const PathLook& look) {
  const struct stat& st = look.file;
  if (look.error != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  const auto heldOpen = [](const std::string& file) {
    const std::string folder = FolderOf(file);
    const std::string name = WorkbookFileName(file);
    // A lock file whose name would be too long cannot exist, so it holds nothing.
    const auto lockAt = [](const std::string& lock) {
      struct stat st;
      const int error = platform::LinkStatus(lock, st);
      return error != ENOENT && error != ENAMETOOLONG;
    };
    return lockAt(folder + ".~lock." + name + "#") || lockAt(folder + "~$" + name);
  };
  if (heldOpen(path)) return false;
  return !look.link || (!look.target.empty() && !heldOpen(look.target));
}

FileVersion VersionOf(const std::string& path) {
  struct stat st;
  if (platform::FileStatus(path, st) != 0) return {};
  return VersionOf(st);
}

FileVersion VersionOf(const struct stat& st) {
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
  const int error = platform::FileStatus(folder, st);
  if (error == 0) return S_ISDIR(st.st_mode);
  if (error != ENOENT) return false;
  // Create the missing levels from the top down; a level made meanwhile is fine.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string level = folder.substr(0, slash);
    const int missing = level.empty() ? 0 : platform::FileStatus(level, st);
    if (missing != 0 && missing != ENOENT) return false;
    if (missing == ENOENT) {
      const int made = platform::MakeDirectory(level);
      if (made != 0 && made != EEXIST) return false;
    }
    if (slash == std::string::npos) break;
  }
  return platform::FileStatus(folder, st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<FolderCopy> PrepareBackup(const std::string& path,
                                          const std::string& backupFolder) {
  if (!EnsureFolder(backupFolder)) return std::make_unique<FolderCopy>();
  return PrepareCopy(path, WithSlash(backupFolder), WorkbookFileName(path));
}

void MakeDurable(FolderCopy& copy) { copy.file.MakeDurable(); }

bool PlaceBackup(FolderCopy& backup) { return !PlaceCopy(backup).empty(); }

bool BackupWorkbook(const std::string& path, const std::string& backupFolder) {
  return PlaceBackup(*PrepareBackup(path, backupFolder));
}

void PendingFolderSyncs::Add(const std::string& folder) {
  if (std::find(folders_.begin(), folders_.end(), folder) != folders_.end()) return;
  // With side threads only the folder added last waits here: the run has moved on from
  // it, so its sync starts now.
  if (side_ != nullptr) SyncAll();
  folders_.push_back(folder);
}

void PendingFolderSyncs::SyncAll() {
  for (const std::string& folder : folders_) Sync(folder);
  folders_.clear();
}

void PendingFolderSyncs::Sync(const std::string& folder) {
  if (side_ != nullptr) {
    side_->SyncDirectory(folder);
  } else {
    platform::SyncDirectory(folder);
  }
}

std::unique_ptr<WorkbookSave> PrepareWorkbookSave(workbook::WorkbookSession& session,
                                                  const std::string& path, const FileVersion& read,
                                                  const platform::FileLock* lock) {
  return PrepareWorkbookSave(session, read, lock, LookAtPath(path), false);
}

std::unique_ptr<WorkbookSave> PrepareWorkbookSave(workbook::WorkbookSession& session,
                                                  const FileVersion& read,
                                                  const platform::FileLock* lock,
                                                  const PathLook& look, bool digest) {
  auto save = std::make_unique<WorkbookSave>();
  save->read = read;
  save->lock = lock;
  save->target = look.error == 0 ? look.target : std::string();
  // The workbook gives the new file its mode, owner and extended attributes (ACLs
  // included): the mode and owner as the look found them, the attributes from the lock's
  // own open file when the look found that file at the path; else all from the file
  // opened now.
  struct stat like = look.file;
  if (lock != nullptr && lock->Holds(look.file)) save->workbookFile = lock->File();
  if (!save->workbookFile) {
    const int openError =
        save->target.empty() ? ENOENT : platform::InputFile::Open(save->target, save->workbookFile);
    if (openError != 0) {
      CloseWorkbook(session);
      save->refused = {openError, platform::SaveStep::Check, {}, 0};
      return save;
    }
    like = save->workbookFile->Status();
  }
  save->options = WorkbookSaveOptions(like);
  save->options.attributesOf = save->workbookFile.get();
  // Another program may have saved the workbook since it was read; its version wins. One
  // look at the path serves both checks.
  save->options.beforeRename = [saved = save.get()] {
    struct stat now {};
    if (platform::FileStatus(saved->target, now) != 0) return EBUSY;
    if (saved->lock != nullptr && saved->lock->Held() && !saved->lock->Holds(now)) return EBUSY;
    return SameVersion(saved->read, VersionOf(now)) ? 0 : EBUSY;
  };
  // The engine writes the whole workbook into the temporary file the safe save created
  // and checks it through that open file; the path is never opened again.
  // A large workbook's new file is hashed as it is written, beside the engine's check.
  std::unique_ptr<GrowingFileDigest> growing;
  const bool hashAsWritten = digest && read.size >= kHashedAsWritten;
  const auto write = [&session, &growing, hashAsWritten](platform::OutputFile& out) {
    if (hashAsWritten) growing = std::make_unique<GrowingFileDigest>(out);
    return session.SaveWorkbookTo(out) ? 0 : EIO;
  };
  save->file = platform::PreparedSave::Prepare(save->target, write, save->options);
  save->engineReason = session.LastFailureReason();
  CloseWorkbook(session);
  // The attributes are given: the workbook's file is not held open past its lock.
  save->options.attributesOf = nullptr;
  save->workbookFile.reset();
  if (digest && !save->file.Failed()) {
    const platform::OutputFile& out = save->file.Output();
    save->saved = growing ? growing->Of(out.Size(), save->file.Status().st_mtim)
                          : SavedFileOf(out, save->file.Status().st_mtim);
  }
  return save;
}

void MakeDurable(WorkbookSave& save) { save.file.MakeDurable(); }

platform::SaveResult PlaceWorkbookSave(WorkbookSave& save, PendingFolderSyncs* pending) {
  if (save.refused.error != 0) return save.refused;
  save.options.deferFolderSync = nullptr;
  if (pending != nullptr) {
    save.options.deferFolderSync = [pending](const std::string& folder) { pending->Add(folder); };
  }
  return save.file.Place(save.target, save.options);
}

platform::SaveResult SaveChangedWorkbook(workbook::WorkbookSession& session,
                                         const std::string& path, const FileVersion& read,
                                         const platform::FileLock* lock,
                                         PendingFolderSyncs* pending) {
  return PlaceWorkbookSave(*PrepareWorkbookSave(session, path, read, lock), pending);
}

bool MoveOutWorkbook(const std::string& path, const std::string& moveOutFolder,
                     std::string* movedTo) {
  if (!EnsureFolder(moveOutFolder)) return false;
  const std::string folder = WithSlash(moveOutFolder);
  const std::string fileName = WorkbookFileName(path);
  // A link is not renamed away (a relative one would dangle): its workbook is copied.
  const std::optional<bool> link = IsSymbolicLink(path);
  if (!link) return false;
  if (!*link) {
    std::string placed;
    const int error = RenameToFreeName(path, folder, fileName, placed);
    if (error == 0) {
      platform::SyncDirectory(folder);
      platform::SyncDirectory(FolderOf(path));
      if (movedTo) *movedTo = placed;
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
  if (movedTo) *movedTo = copy;
  return true;
}

}  // namespace tessaly::batch
