#pragma once
// Temporary folder trees for the reliability tests, and snapshots of them: every entry
// with its type, bytes, permission bits and modification time, so that a test can say
// which files a run left exactly as they were.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace tessaly::reliability {

// A new empty folder under TMPDIR, removed with everything below it by the destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path);
// Creates the file (and its folders) holding exactly `bytes`.
void WriteBytes(const std::string& path, const std::string& bytes);
void MakeFolders(const std::string& path);
// The committed fixture `name` of the bad-input folder.
std::string BadFixture(const std::string& name);

struct EntryState {
  mode_t mode = 0;  // type and permission bits, as lstat gives them
  long long mtimeNs = 0;
  std::string content;  // regular files: the bytes; links: the target
  friend bool operator==(const EntryState&, const EntryState&) = default;
};

// Every entry below `root` (not following links, not reading FIFOs), by path.
using Snapshot = std::map<std::string, EntryState>;
Snapshot TakeSnapshot(const std::string& root);

// Paths whose entry differs between the two snapshots, appeared or disappeared, except
// those in `allowed`.
std::vector<std::string> ChangedEntries(const Snapshot& before, const Snapshot& after,
                                        const std::vector<std::string>& allowed = {});

// Names ending in ".tmp" anywhere below `root`.
std::vector<std::string> TemporaryFiles(const std::string& root);

}  // namespace tessaly::reliability
