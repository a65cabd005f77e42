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
// go on. True when the whole tree was scanned, false when it was stopped (the paths
// found until then stay).
//
// The scan stays inside `folder`: a link to a folder is entered only when its target
// lies inside it, each folder is entered once, and none of `foldersKeptOut` (compared
// by identity) is entered unless it is `folder` itself. A folder of the tree that cannot
// be listed (no permission, a path too long) stands in `paths` as its folder text; one
// that vanished meanwhile adds nothing.
bool DirectoryScan(const std::string& folder, const std::string& filePattern, PathList& paths,
                   const std::function<bool()>& processPendingEvents,
                   const std::vector<std::string>& foldersKeptOut = {});

// True for an entry of a scan's PathList that is a folder it could not list, not a file.
bool IsUnlistedFolder(const std::string& path);

}  // namespace tessaly::batch
