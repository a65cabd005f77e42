#pragma once
// Snapshots of folder trees: every entry with its type, bytes, permission bits and
// modification time, so that a test can say which files a run left exactly as they were.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace tessaly::testing {

struct EntryState {
  mode_t mode = 0;  // type and permission bits, as lstat gives them
  long long mtimeNs = 0;
  std::string content;  // regular files: the bytes; links: the target
  friend bool operator==(const EntryState&, const EntryState&) = default;
};

// Every entry below `root` (not following links, not reading FIFOs), by path.
using TreeSnapshot = std::map<std::string, EntryState>;
TreeSnapshot TakeSnapshot(const std::string& root);

// Paths whose entry differs between the two snapshots, appeared or disappeared, except
// those in `allowed`.
std::vector<std::string> ChangedEntries(const TreeSnapshot& before, const TreeSnapshot& after,
                                        const std::vector<std::string>& allowed = {});

}  // namespace tessaly::testing
