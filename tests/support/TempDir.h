#pragma once
// A fresh temporary folder for one test, removed with everything in it afterwards
// (links inside are removed, never followed), and what a test asks of a folder.

#include <string>
#include <vector>

namespace tessaly::testing {

class TempDir {
 public:
  // Under TMPDIR (else /tmp), or under `under`.
  TempDir();
  explicit TempDir(const std::string& under);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Names of the entries directly in `folder`, sorted; empty when it does not exist.
std::vector<std::string> EntryNames(const std::string& folder);
// Every file under `folder` whose name ends with ".tmp", sorted.
std::vector<std::string> TemporaryFilesUnder(const std::string& folder);

}  // namespace tessaly::testing
