#pragma once
// A chain of folders whose path is longer than the system allows, for the cases where a
// folder cannot be listed by its path. Made level by level through descriptors, since no
// single call may name a path longer than PATH_MAX.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace tessaly::testing {

// Makes the chain under `root`; returns its first level's name, or empty on failure.
inline std::string MakeTooLongFolderChain(const std::string& root) {
  const std::string level(200, 'd');
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t length = root.size(); fd >= 0 && length < PATH_MAX + 300;
       length += level.size() + 1) {
    if (::mkdirat(fd, level.c_str(), 0755) != 0) break;
    const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return {};
  ::close(fd);
  return level;
}

}  // namespace tessaly::testing
