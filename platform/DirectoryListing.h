#pragma once
// One folder's entries, split into files and folders, each sorted byte-wise so that a
// scan is repeatable whatever order the file system lists in.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaly::platform {

struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

struct FolderListing {
  FolderIdentity identity;           // of the folder listed (a link's target)
  std::vector<std::string> files;    // every entry that is not a folder
  std::vector<std::string> folders;  // folders and links to folders, without "." and ".."
};

// Lists `folder` (links followed), hidden entries included. FIFOs, sockets, devices and
// links that dangle or loop count as files, so that each gets its own line rather than
// vanishing silently; entries are never opened here, and whoever opens a file must
// refuse what is not a regular one. nullopt when the folder cannot be opened.
std::optional<FolderListing> ListFolder(const std::string& folder);

}  // namespace tessaly::platform
