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
  auto operator<=>(const FolderIdentity&) const = default;
};

// A folder entry of a listing; a link is told apart so that a scan can decide whether
// to follow it.
struct FolderEntry {
  std::string name;
  bool isLink = false;  // a symbolic link to a folder
};

struct FolderListing {
  FolderIdentity identity;           // of the folder listed (a link's target)
  std::vector<std::string> files;    // every entry that is not a folder
  std::vector<FolderEntry> folders;  // folders and links to folders, without "." and ".."
};

// A listing, or why there is none.
struct ListedFolder {
  std::optional<FolderListing> listing;
  int error = 0;  // the errno of the failed open or read when `listing` is empty
};

// Lists `folder` (links followed), hidden entries included. FIFOs, sockets, devices and
// links that dangle or loop count as files, so that each gets its own line rather than
// vanishing silently; entries are never opened here, and whoever opens a file must
// refuse what is not a regular one.
ListedFolder ListFolder(const std::string& folder);

// The identity of the folder at `path` (links followed); nullopt when it is no folder.
std::optional<FolderIdentity> IdentityOfFolder(const std::string& path);

}  // namespace tessaly::platform
