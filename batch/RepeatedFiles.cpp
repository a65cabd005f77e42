/*
 * Flags each path whose file an earlier path of the list already led to, by collecting device and
 * inode pairs.
 */
#include "batch/RepeatedFiles.h"

#include <sys/stat.h>

#include <set>
#include <utility>

namespace tessaly::batch {

std::vector<bool> PathsToEarlierFiles(const PathList& paths) {
  std::vector<bool> repeats(paths.size(), false);
  std::set<std::pair<dev_t, ino_t>> seen;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    struct stat st {};
    if (IsUnlistedFolder(paths[i]) || ::stat(paths[i].c_str(), &st) != 0) continue;
    // `second` is false when the pair was already there: for a, b and a link to a, the flags are
    // false, false, true.
    repeats[i] = !seen.insert({st.st_dev, st.st_ino}).second;
  }
  return repeats;
}

}  // namespace tessaly::batch
