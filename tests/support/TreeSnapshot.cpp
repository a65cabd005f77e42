#include "tests/reliability/TreeSnapshot.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tessaly::reliability {
namespace fs = std::filesystem;

TempFolder::TempFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessaly-rel-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Folders a test made unreadable or unwritable are opened up again first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(path_, ignored);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void MakeFolders(const std::string& path) { fs::create_directories(path); }

void WriteBytes(const std::string& path, const std::string& bytes) {
  MakeFolders(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string BadFixture(const std::string& name) {
  return ReadBytes(std::string(TESSALY_FIXTURES_DIR) + "/bad/" + name);
}

namespace {

void Walk(const std::string& folder, Snapshot& into) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    EntryState& state = into[path];
    state.mode = st.st_mode;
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

Snapshot TakeSnapshot(const std::string& root) {
  Snapshot snapshot;
  Walk(root, snapshot);
  return snapshot;
}

std::vector<std::string> ChangedEntries(const Snapshot& before, const Snapshot& after,
                                        const std::vector<std::string>& allowed) {
  std::vector<std::string> changed;
  auto note = [&](const std::string& path) {
    if (std::find(allowed.begin(), allowed.end(), path) == allowed.end() &&
        std::find(changed.begin(), changed.end(), path) == changed.end()) {
      changed.push_back(path);
    }
  };
  for (const auto& [path, state] : before) {
    auto it = after.find(path);
    if (it == after.end() || !(it->second == state)) note(path);
  }
  for (const auto& [path, state] : after) {
    if (!before.contains(path)) note(path);
  }
  return changed;
}

std::vector<std::string> TemporaryFiles(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& [path, state] : TakeSnapshot(root)) {
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".tmp") == 0) found.push_back(path);
  }
  return found;
}

}  // namespace tessaly::reliability
