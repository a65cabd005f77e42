/*
 * Settles where backups and moved-out workbooks go, an environment path winning over the desktop
 * default, and lists the folders a scan counts as already entered; both sides build the defaults
 * from the same two names, so they cannot drift apart.
 */
#include "batch/OwnFolders.h"

#include "platform/DesktopDirectory.h"

namespace tessaly::batch {
namespace {

constexpr const char* kBackupFolderName = "备份文件夹";
constexpr const char* kMoveOutFolderName = "移出文件夹";

std::string InDesktop(const char* folderName) {
  return platform::DesktopDirectory() + "/" + folderName;
}

}  // namespace

std::string BackupFolderOf(const CommandEnvironment& environment) {
  return environment.backupFolder.empty() ? InDesktop(kBackupFolderName) : environment.backupFolder;
}

std::string MoveOutFolderOf(const CommandEnvironment& environment) {
  return environment.moveOutFolder.empty() ? InDesktop(kMoveOutFolderName)
                                           : environment.moveOutFolder;
}

std::vector<std::string> FoldersKeptOutOfScans(const CommandEnvironment& environment) {
  std::vector<std::string> folders = {InDesktop(kBackupFolderName), InDesktop(kMoveOutFolderName)};
  for (const std::string* given : {&environment.backupFolder, &environment.moveOutFolder}) {
    // Empty means the default, listed above; with only backupFolder set the result has three
    // entries. A repeated folder collapses in the scan's identity set.
    if (!given->empty()) folders.push_back(*given);
  }
  return folders;
}

}  // namespace tessaly::batch
