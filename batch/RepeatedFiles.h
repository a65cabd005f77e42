#pragma once
// A workbook reached through several paths of one run (links, hard links) is treated
// once: through its first path. Otherwise a change would be made once per path, and a
// backup taken after the first change would not be the untouched file.

#include <vector>

#include "batch/DirectoryScan.h"

namespace tessaly::batch {

// For each path, whether it leads to the same file (device and inode, links followed) as
// an earlier path of the list. The files are looked at all at once, before any is
// treated: a saved workbook gets a new inode and a moved-out one leaves its links
// dangling, so a later look would not know them again. A path that leads nowhere repeats
// nothing.
std::vector<bool> PathsToEarlierFiles(const PathList& paths);

}  // namespace tessaly::batch
