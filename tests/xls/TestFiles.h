#pragma once
// Fixture files and scratch folders of the .xls tests.

#include <string>
#include <vector>

namespace tessaly::workbook::xls::test {

std::string FixturePath(const std::string& name);
std::string ReadFileBytes(const std::string& path);
// A fresh empty folder under the system's temporary folder, removed by the destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
// The fixtures that open as workbooks (every producer).
std::vector<std::string> WorkbookFixtures();

}  // namespace tessaly::workbook::xls::test
