#pragma once
// The folders the program itself fills: where backups and moved-out workbooks go. A scan
// keeps out of them, so that a run never treats its own copies.

#include <string>
#include <vector>

#include "batch/Commands.h"

namespace tessaly::batch {

// The environment's backup folder, else "备份文件夹" in the desktop folder.
std::string BackupFolderOf(const CommandEnvironment& environment);
// The environment's move-out folder, else "移出文件夹" in the desktop folder.
std::string MoveOutFolderOf(const CommandEnvironment& environment);

// Every folder a scan must not enter: the two desktop folders, whether or not this run
// uses them, and the ones the environment names.
std::vector<std::string> FoldersKeptOutOfScans(const CommandEnvironment& environment);

}  // namespace tessaly::batch
