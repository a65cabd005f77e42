#pragma once
// Collects the full path of every workbook under a folder, subfolders included.

#include <functional>
#include <string>
#include <vector>

namespace tessaly::batch {

// Full workbook paths in scan order.
using PathList = std::vector<std::string>;

// True when `name` matches `pattern` ('*' any run, '?' one character), case-insensitive.
bool MatchesFilePattern(const std::string& name, const std::string& pattern);

// Appends to `paths`: first the matching files of `folder` (names sorted byte-wise), then
// its subfolders depth first, the last listed subfolder first. Folder texts end with '/'.
// `processPendingEvents` runs after each folder and once at the end, and says whether to
// go on. A folder that cannot be read adds nothing; a folder reached again through a link
// is not entered again. True when the whole tree was scanned, false when it was stopped
// (the paths found until then stay).
bool DirectoryScan(const std::string& folder, const std::string& filePattern, PathList& paths,
                   const std::function<bool()>& processPendingEvents);

}  // namespace tessaly::batch
