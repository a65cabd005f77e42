#include "platform/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Whether the entry itself is a symbolic link (asked only of entries that lead to a folder).
bool IsLinkEntry(int folderFd, const dirent& entry) {
  if (entry.d_type == DT_LNK) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  struct stat self {};
  return ::fstatat(folderFd, entry.d_name, &self, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(self.st_mode);
}

bool IsDotOrDotDot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

ListedFolder Failure(int error) { return {std::nullopt, error}; }

}  // namespace

ListedFolder ListFolder(const std::string& folder) {
  // O_NONBLOCK: whatever sits at the path, opening it must not wait.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failure(errno);
  struct stat self {};
  if (::fstat(fd, &self) != 0) {
    const int error = errno;
    ::close(fd);
    return Failure(error);
  }
  DIR* dir = ::fdopendir(fd);  // owns fd from here on
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return Failure(error);
  }
  FolderListing listing;
  listing.identity = FolderIdentity{self.st_dev, self.st_ino};
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsDotOrDotDot(entry->d_name)) {
      if (IsFolderEntry(fd, *entry)) {
        listing.folders.push_back({entry->d_name, IsLinkEntry(fd, *entry)});
      } else {
        listing.files.emplace_back(entry->d_name);
      }
    }
    errno = 0;
  }
  const int readError = errno;
  ::closedir(dir);
  // A listing cut short by a read error would drop workbooks silently.
  if (readError != 0) return Failure(readError);
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.folders.begin(), listing.folders.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return {std::move(listing), 0};
}

std::optional<FolderIdentity> IdentityOfFolder(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderIdentity{st.st_dev, st.st_ino};
}

}  // namespace tessaly::platform
