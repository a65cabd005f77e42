#include "platform/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tessaly::platform {
namespace {

enum class EntryKind { File, Folder, Other };

EntryKind KindFromMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

// The directory entry's type when it is certain, else the type of what it leads to.
EntryKind KindOfEntry(int folderFd, const dirent& entry) {
  if (entry.d_type == DT_REG) return EntryKind::File;
  if (entry.d_type == DT_DIR) return EntryKind::Folder;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return EntryKind::Other;
  struct stat target {};
  if (::fstatat(folderFd, entry.d_name, &target, 0) != 0) return EntryKind::Other;
  return KindFromMode(target.st_mode);
}

bool IsDotOrDotDot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

std::optional<FolderListing> ListFolder(const std::string& folder) {
  // O_NONBLOCK: whatever sits at the path, opening it must not wait.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat self {};
  if (::fstat(fd, &self) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  DIR* dir = ::fdopendir(fd);  // owns fd from here on
  if (dir == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  FolderListing listing;
  listing.identity = FolderIdentity{self.st_dev, self.st_ino};
  while (const dirent* entry = ::readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    switch (KindOfEntry(fd, *entry)) {
      case EntryKind::File:
        listing.files.emplace_back(entry->d_name);
        break;
      case EntryKind::Folder:
        listing.folders.emplace_back(entry->d_name);
        break;
      case EntryKind::Other:
        break;
    }
  }
  ::closedir(dir);
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.folders.begin(), listing.folders.end());
  return listing;
}

}  // namespace tessaly::platform
