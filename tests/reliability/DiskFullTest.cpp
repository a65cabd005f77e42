// A disk that fills up (or any file operation that fails) at each step of a changed
// workbook's save, backup and move-out: the workbook is either untouched with a failure
// line, or completely changed with the line that says where it is; nothing is lost and
// no temporary file stays behind.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/FileOps.h"
#include "settings/SettingsFile.h"
#include "tests/reliability/BatchRun.h"
#include "tests/reliability/TreeSnapshot.h"

namespace tessaly::reliability {
namespace {

struct SaveSetup {
  std::string extension;
  bool options;  // backup and move-out
  int error;
};

// Keeps the test's listed name short (GoogleTest would dump the struct's bytes).
void PrintTo(const SaveSetup& setup, std::ostream* out) {
  *out << setup.extension << (setup.options ? " with backup and move-out" : "") << ", errno "
       << setup.error;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class DiskFull : public ::testing::TestWithParam<SaveSetup> {};

TEST_P(DiskFull, EachFailingFileOperationLeavesTheWorkbookWholeInOnePlace) {
  const SaveSetup setup = GetParam();
  const std::string intact = BadFixture("intact" + setup.extension);
  const std::string name = "一月" + setup.extension;
  auto optionsIn = [&](const TempFolder& root) {
    BatchOptions options;
    options.folder = root / "tree";
    options.pattern = "*" + setup.extension;
    options.backup = options.moveOut = setup.options;
    options.backupFolder = root / "backup";
    options.moveOutFolder = root / "moved";
    return options;
  };

  long calls = 0;
  {
    TempFolder root;
    WriteBytes(root / ("tree/" + name), intact);
    platform::fault::Reset();
    const BatchOutcome outcome = RunFindReplace(optionsIn(root));
    calls = platform::fault::CallCount();
    ASSERT_EQ(outcome.lines.size(), 1u);
    ASSERT_EQ(outcome.lines[0].line, ChangedLine(optionsIn(root), outcome.lines[0].path));
  }
  ASSERT_GT(calls, 0);

  std::map<std::string, int> lineCounts;
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(calls));
    TempFolder root;
    const BatchOptions options = optionsIn(root);
    const std::string path = options.folder + "/" + name;
    WriteBytes(path, intact);
    const Snapshot before = TakeSnapshot(options.folder);
    platform::fault::FailAtCall(n, setup.error);
    const BatchOutcome outcome = RunFindReplace(options);
    platform::fault::Reset();
    ASSERT_EQ(outcome.lines.size(), 1u);
    const std::string line = outcome.lines[0].line;
    ++lineCounts[line];
    const std::string moved = options.moveOutFolder + "/" + name;
    const std::string changedLine = ChangedLine(options, path);

    EXPECT_EQ(TemporaryFiles(root.Path()), std::vector<std::string>{});
    for (const auto& [backup, state] : TakeSnapshot(options.backupFolder)) {
      EXPECT_EQ(state.content, intact) << "a backup that is not the untouched file: " << backup;
    }
    // A look at the workbook that fails before the change (whether it may change, which
    // version it is) counts it as held: it stays untouched.
    if (line == kSaveFailed || line == kBackupFailed || line == kHeldOpen) {
      EXPECT_EQ(ChangedEntries(before, TakeSnapshot(options.folder)), std::vector<std::string>{});
      EXPECT_EQ(TakeSnapshot(options.moveOutFolder).size(), 0u);
    } else if (line == changedLine && setup.options) {
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_EQ(ReadA2(moved), kNew);
    } else if (line == changedLine ||
               line == Replaced(changedLine, " 移出改件 ", " 移出失败 ")) {
      EXPECT_EQ(ReadA2(path), kNew);
      EXPECT_FALSE(std::filesystem::exists(moved));
      EXPECT_EQ(TakeSnapshot(options.folder).at(path).mode, before.at(path).mode);
    } else {
      ADD_FAILURE() << "unexpected line " << line;
    }
  }
  std::printf("%ld file operations failed in turn:", calls);
  for (const auto& [line, count] : lineCounts) std::printf(" %d x \"%s\"", count, line.c_str());
  std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, DiskFull,
    ::testing::Values(SaveSetup{".xls", false, ENOSPC}, SaveSetup{".xlsx", false, ENOSPC},
                      SaveSetup{".xls", true, ENOSPC}, SaveSetup{".xlsx", true, EIO}),
    [](const auto& info) {
      return std::string(info.param.extension == ".xls" ? "Xls" : "Xlsx") +
             (info.param.options ? "BackupMoveOut" : "Plain") +
             (info.param.error == ENOSPC ? "NoSpace" : "IoError");
    });

// The settings file holds either its old lines or the new value, whichever step fails.
TEST(DiskFullSettings, EachFailingFileOperationKeepsTheOldFileOrWritesTheNewOne) {
  const std::string before = "[文本]\r\n07=1\r\n保存=1\r\n文件目录=/home/u/旧\r\n";
  long calls = 0;
  {
    TempFolder folder;
    WriteBytes(folder / "配置.ini", before);
    platform::fault::Reset();
    ASSERT_TRUE(settings::WriteProfileString(folder / "配置.ini", "文本", "文件目录", "/新"));
    calls = platform::fault::CallCount();
  }
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(calls));
    TempFolder folder;
    const std::string file = folder / "配置.ini";
    WriteBytes(file, before);
    platform::fault::FailAtCall(n, ENOSPC);
    const bool written = settings::WriteProfileString(file, "文本", "文件目录", "/新");
    platform::fault::Reset();
    const std::string value = settings::ReadProfileString(file, "文本", "文件目录");
    EXPECT_TRUE(value == "/新" || (!written && ReadBytes(file) == before)) << value;
    EXPECT_EQ(TakeSnapshot(folder.Path()).size(), 1u) << "a temporary file was left";
  }
}

}  // namespace
}  // namespace tessaly::reliability
