#pragma once
// The file steps of a changed workbook: the backup of the untouched file, the save under
// a temporary name swapped into place, and the move out of the scanned folder. No step
// ever overwrites or removes a file it did not make, and a failed step leaves the
// workbook's file as it was. Every write goes through platform/FileOps.

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/SavedFile.h"
#include "platform/FileLock.h"
#include "platform/SafeSave.h"
#include "platform/SideWork.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::batch {

// The part of the path after its last '/' (the whole path when it has none).
std::string WorkbookFileName(const std::string& path);

// The first name in `folder` (ending with '/', or empty for the current folder) that
// nothing occupies: `fileName`, else "<stem> (2)<ext>", "<stem> (3)<ext>"...
// Empty when no free name was found.
std::string FreePathInFolder(const std::string& folder, const std::string& fileName);
// Candidate `n` (1, 2, ...) of those names; empty past the last one tried.
std::string CandidatePathInFolder(const std::string& folder, const std::string& fileName, int n);

// Candidate `n` of the name the save writes to before the swap, beside the workbook:
// "<stem>修改<ext>.tmp", then "<stem>修改 (2)<ext>.tmp"... (一月.xls: 一月修改.xls.tmp).
std::string WorkbookTemporaryName(const std::string& path, int n);
// The first of those names that nothing occupies; empty when none is free.
std::string FreeTemporaryPath(const std::string& path);

// What a path names at one moment, looked at once for every check that needs it: the
// entry itself and, for a symbolic link, the file it leads to.
struct PathLook {
  int error = 0;        // 0, or the errno of the look at the entry or at a link's file
  bool link = false;    // the entry is a symbolic link
  struct stat file {};  // the file, links followed
  // The file's own path: the path itself, or a link's resolved target (empty when it
  // cannot be resolved).
  std::string target;
};
PathLook LookAtPath(const std::string& path);

// False when the workbook must not be changed: no write permission bit, or a lock file
// of another program beside it (".~lock.NAME#" of LibreOffice, "~$NAME" of Office).
// A symbolic link is judged by its target as well as by itself.
bool WorkbookMayChange(const std::string& path);
// The same from a look at the path just taken.
bool WorkbookMayChange(const std::string& path, const PathLook& look);

// What tells one version of a file from the next: which file it is, its size and its
// last change. A workbook whose version at the swap is not the one read was changed or
// replaced by another program meanwhile, and must not be overwritten.
struct FileVersion {
  bool known = false;  // false: the file could not be looked at
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec statusChanged{};
};
// The version of the file a path names, links followed.
FileVersion VersionOf(const std::string& path);
// The version a status taken of the file tells.
FileVersion VersionOf(const struct stat& status);
// True when both are known and name the same version.
bool SameVersion(const FileVersion& a, const FileVersion& b);

// Creates `folder` and every missing folder above it. True when it is a folder now.
bool EnsureFolder(const std::string& folder);

// Copies the untouched file into `backupFolder` (created when missing) under its file
// name or the next free one. True when the copy is complete and in place.
bool BackupWorkbook(const std::string& path, const std::string& backupFolder);

// A copy written into a folder and synced, waiting to be put under its name.
struct FolderCopy {
  FolderCopy() = default;
  FolderCopy(const FolderCopy&) = delete;
  FolderCopy& operator=(const FolderCopy&) = delete;

  bool prepared = false;  // false: no copy could be written
  std::shared_ptr<platform::InputFile> source;
  std::string target;  // the folder and the file's own name
  platform::SaveOptions options;
  platform::PreparedSave file;
};
// The backup in its steps: the copy written (the untouched file, before its new version
// is), synced, then placed under the first free name, in the order the run gives names.
std::unique_ptr<FolderCopy> PrepareBackup(const std::string& path, const std::string& backupFolder);
void MakeDurable(FolderCopy& copy);
bool PlaceBackup(FolderCopy& backup);

// Folders whose renamed-in entries still wait for their sync. A workbook renamed over is
// whole the moment the rename returns (its new content was synced first); syncing its
// folder only makes the rename itself survive a power cut. A run therefore syncs each
// folder it changed once rather than once per workbook: with `side`, a folder as soon as
// the run renames into another one (workbooks come folder by folder in scan order), on the
// side threads while the run goes on, and again at the end if the run came back to it;
// the rest at the end.
class PendingFolderSyncs {
 public:
  explicit PendingFolderSyncs(platform::SideWork* side = nullptr) : side_(side) {}
  PendingFolderSyncs(const PendingFolderSyncs&) = delete;
  PendingFolderSyncs& operator=(const PendingFolderSyncs&) = delete;
  ~PendingFolderSyncs() { SyncAll(); }
  void Add(const std::string& folder);
  // Syncs every folder added since its last sync, each once (the side threads' syncs are
  // done when their Finish returns).
  void SyncAll();

 private:
  void Sync(const std::string& folder);

  platform::SideWork* side_;
  std::vector<std::string> folders_;
};

// Saves the open, changed workbook under a free temporary name beside the file (beside
// the target for a symbolic link, which stays a link), gives it the workbook's owner,
// group and permission bits on its descriptor and renames it over the workbook, unless
// the owner or group cannot be kept or the workbook is no longer the version `read` that
// the session opened. Afterwards no workbook is open and the workbook references are
// released. Saved when the workbook's file now holds the change; else it is untouched,
// no temporary file is left, and the result says which step failed and why.
// Just before the rename the file at the path must be the one `lock` holds (when it
// holds one), so no other run can change it between that look and the rename.
// With `pending`, the folder's sync is left to it; without, the folder is synced at once.
platform::SaveResult SaveChangedWorkbook(workbook::WorkbookSession& session,
                                         const std::string& path, const FileVersion& read,
                                         const platform::FileLock* lock = nullptr,
                                         PendingFolderSyncs* pending = nullptr);

// The same save in its steps, for a run that writes several workbooks at once: the new
// file written (the workbook then closed), synced, then swapped in. Kept where it is
// made, since the last look before the swap refers to it.
struct WorkbookSave {
  WorkbookSave() = default;
  WorkbookSave(const WorkbookSave&) = delete;
  WorkbookSave& operator=(const WorkbookSave&) = delete;

  std::string target;  // the file written over: the workbook, or a link's target
  FileVersion read;
  const platform::FileLock* lock = nullptr;           // see SaveChangedWorkbook
  std::shared_ptr<platform::InputFile> workbookFile;  // gives the new file its metadata
  platform::SaveOptions options;
  platform::PreparedSave file;
  platform::SaveResult refused;    // a failure before anything was written
  std::string engineReason;        // why the engine could not write the file, if it said
  std::optional<SavedFile> saved;  // the new file, when its digest was asked for and taken
};
std::unique_ptr<WorkbookSave> PrepareWorkbookSave(workbook::WorkbookSession& session,
                                                  const std::string& path, const FileVersion& read,
                                                  const platform::FileLock* lock);
// The same with the look at the path the checks before the save took (its save target
// and metadata come from it and from the lock's own open file, nothing is opened again),
// and, with `digest`, the new file's size, time and SHA-256 taken from the bytes its
// check read back.
std::unique_ptr<WorkbookSave> PrepareWorkbookSave(workbook::WorkbookSession& session,
                                                  const FileVersion& read,
                                                  const platform::FileLock* lock,
                                                  const PathLook& look, bool digest);
void MakeDurable(WorkbookSave& save);
platform::SaveResult PlaceWorkbookSave(WorkbookSave& save, PendingFolderSyncs* pending);

// Moves the workbook's file into `moveOutFolder` (created when missing) under its file
// name or the next free one; across file systems, and for a symbolic link, by copy and
// then removal of the entry in the scanned folder. True when moved; on false the file
// stays where it was and nothing is left in the folder. `movedTo`, when given, learns the
// path it now has.
bool MoveOutWorkbook(const std::string& path, const std::string& moveOutFolder,
                     std::string* movedTo = nullptr);

}  // namespace tessaly::batch
