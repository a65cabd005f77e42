/*
 * Creates and removes a test's own folder and lists what a folder holds. Listing errors end the
 * walk instead of throwing, so a missing folder gives an empty list. Results are sorted because
 * the system returns entries in no fixed order.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace tessaly::testing {
namespace fs = std::filesystem;
namespace {

std::string TemporaryDirectory() {
  const char* base = ::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(TemporaryDirectory()) {}

TempDir::TempDir(const std::string& under) {
  std::string pattern = under + "/tessaly-test-XXXXXX";
  // Without its own folder a test must not run at all (it would write elsewhere).
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("no temporary folder under " + under);
  // mkdtemp has replaced the X's in place, so the pattern now holds the real name.
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Give back any permission a test took away so that everything can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Links are not followed here, as chmod would change their target. The mode is restored before
    // the iterator steps into the folder.
    if (it->symlink_status(error).type() == fs::file_type::directory)
      ::chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(path_, error);
}

std::vector<std::string> EntryNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TemporaryFilesUnder(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The length test comes first, because size() - 4 would wrap around for a shorter name.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
      found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tessaly::testing
