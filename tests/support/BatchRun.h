#pragma once
// The reliability tests' run: find "OLD" in A2 and put "NEW" there over a folder, the way
// the window would, and the committed fixtures of hostile input.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/BatchTestSupport.h"

namespace tessaly::testing {

// Every run finds kFind in A2 and puts kReplace there; the intact fixtures hold kOld.
inline constexpr const char* kOld = "原值OLD";
inline constexpr const char* kNew = "原值NEW";
inline constexpr const char* kCannotOpen = "【无法打开】";
inline constexpr const char* kHeldOpen = "【文件被占用未修改】";
inline constexpr const char* kSaveFailed = "【保存失败未修改】";
inline constexpr const char* kBackupFailed = "【备份失败未修改】";

struct BatchOptions {
  std::string folder;
  std::string pattern = "*.xls";
  bool backup = false;
  bool moveOut = false;
  std::string backupFolder;  // where backups go (never the desktop in a test)
  std::string moveOutFolder;
  // Called whenever the command lets pending events be processed, with the number of
  // workbooks it has reached so far (0 during the folder scan) and the paths scanned.
  std::function<void(std::size_t reached, const std::vector<std::string>& scanned)> onPendingEvents;
};

// One workbook's path and its result line, both without their CR LF.
struct WorkbookLine {
  std::string path;
  std::string line;
};

struct BatchOutcome {
  std::vector<WorkbookLine> lines;
  std::vector<std::string> messages;  // "caption: text"
  bool ended = false;                 // the command asked to end the program
};

BatchOutcome RunFindReplace(const BatchOptions& options);

// The line of a workbook this run changed.
std::string ChangedLine(const BatchOptions& options, const std::string& path);

// A2 of the first sheet as our session reads it; "<cannot open>" when it cannot.
std::string ReadA2(const std::string& path);

// The bytes of the committed fixture `name` of the bad-input folder (tests/fixtures/bad).
std::string BadFixture(const std::string& name);

}  // namespace tessaly::testing
