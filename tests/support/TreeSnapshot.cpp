/*
 * Records the state of a folder tree in a map keyed by path and compares two such maps. Walk fills
 * one map through its recursion, and ChangedEntries reads two of them without touching the disk.
 * The root itself gets no entry, and paths start with the root as it was given.
 */
#include "tests/support/TreeSnapshot.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/Bytes.h"

namespace tessaly::testing {
namespace fs = std::filesystem;

namespace {

void Walk(const std::string& folder, TreeSnapshot& into) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  // Names are collected and the folder closed before going deeper, so a deep tree does not hold
  // one descriptor per level.
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    // An entry that vanished since it was listed is left out.
    if (lstat(path.c_str(), &st) != 0) continue;
    EntryState& state = into[path];
    state.mode = st.st_mode;
    // For example, 2 s and 5 ns give 2000000005.
    state.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
      state.content = ReadBytes(path);
    } else if (S_ISLNK(st.st_mode)) {
      state.content = fs::read_symlink(path).string();
    } else if (S_ISDIR(st.st_mode)) {
      state.mtimeNs = 0;  // a folder's time changes with any entry; its entries say more
      Walk(path, into);
    }
  }
}

}  // namespace

TreeSnapshot TakeSnapshot(const std::string& root) {
  TreeSnapshot snapshot;
  Walk(root, snapshot);
  return snapshot;
}

std::vector<std::string> ChangedEntries(const TreeSnapshot& before, const TreeSnapshot& after,
                                        const std::vector<std::string>& allowed) {
  std::vector<std::string> changed;
  auto note = [&](const std::string& path) {
    if (std::find(allowed.begin(), allowed.end(), path) == allowed.end() &&
        std::find(changed.begin(), changed.end(), path) == changed.end()) {
      changed.push_back(path);
    }
  };
  // This pass finds changed and vanished paths, the next one new paths.
  for (const auto& [path, state] : before) {
    auto it = after.find(path);
    if (it == after.end() || !(it->second == state)) note(path);
  }
  for (const auto& [path, state] : after) {
    if (!before.contains(path)) note(path);
  }
  return changed;
}

}  // namespace tessaly::testing
