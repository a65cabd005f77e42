#include "platform/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tessaly::platform {
namespace {

// Whether the entry is a folder or leads to one; the entry's own type when it is
// certain, else the type of what it leads to (a link that dangles or loops leads to none).
bool IsFolderEntry(int folderFd, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat target {};
  return ::fstatat(folderFd, entry.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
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
    auto& names = IsFolderEntry(fd, *entry) ? listing.folders : listing.files;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.folders.begin(), listing.folders.end());
  return listing;
}

}  // namespace tessaly::platform
