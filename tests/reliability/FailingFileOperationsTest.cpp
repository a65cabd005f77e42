// Every file operation of a run made to fail in turn (a disk that fills up, an I/O error,
// a refused permission, a rename across file systems), the engine's save included, at each
// step of a changed workbook's save, backup and move-out: the workbook is either untouched
// with a failure line, or completely changed with the line that says where it is; nothing
// is lost and no temporary file stays behind. Then the same for the settings file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/FileOps.h"
#include "settings/SettingsFile.h"
#include "tests/support/BatchRun.h"
#include "tests/support/TreeSnapshot.h"

namespace tessaly::testing {
namespace {

struct FailingRun {
  std::string extension;
  bool backupAndMoveOut;
};

// Keeps the test's listed name short (GoogleTest would dump the struct's bytes).
void PrintTo(const FailingRun& run, std::ostream* out) {
  *out << run.extension << (run.backupAndMoveOut ? " with backup and move-out" : "");
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class FailingFileOperations : public ::testing::TestWithParam<FailingRun> {};

TEST_P(FailingFileOperations, EachFailingCallLeavesTheWorkbookWholeInOnePlace) {
  const FailingRun setup = GetParam();
  const std::string intact = BadFixture("intact" + setup.extension);
  const std::string name = "一月" + setup.extension;
  auto optionsIn = [&](const TempDir& root) {
    BatchOptions options;
    options.folder = root / "tree";
    options.pattern = "*" + setup.extension;
    options.backup = options.moveOut = setup.backupAndMoveOut;
    options.backupFolder = root / "backup";
    options.moveOutFolder = root / "moved";
    return options;
  };

  long calls = 0;
  {
    TempDir root;
    WriteBytes(root / ("tree/" + name), intact);
    platform::fault::Reset();
    const BatchOutcome outcome = RunFindReplace(optionsIn(root));
    calls = platform::fault::CallCount();
    ASSERT_EQ(outcome.lines.size(), 1u);
    ASSERT_EQ(outcome.lines[0].line, ChangedLine(optionsIn(root), outcome.lines[0].path));
  }
  ASSERT_GT(calls, 3);

  std::map<int, int> fullyDone;
  for (const int error : {ENOSPC, EIO, EACCES, EXDEV}) {
    std::map<std::string, int> lineCounts;
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(calls) +
                   " failing with errno " + std::to_string(error));
      TempDir root;
      const BatchOptions options = optionsIn(root);
      const std::string path = options.folder + "/" + name;
      WriteBytes(path, intact);
      const TreeSnapshot before = TakeSnapshot(options.folder);
      platform::fault::FailAtCall(n, error);
      const BatchOutcome outcome = RunFindReplace(options);
      platform::fault::Reset();
      ASSERT_EQ(outcome.lines.size(), 1u);
      const std::string line = outcome.lines[0].line;
      ++lineCounts[line];
      const std::string moved = options.moveOutFolder + "/" + name;
      const std::string changedLine = ChangedLine(options, path);

      EXPECT_EQ(TemporaryFilesUnder(root.Path()), std::vector<std::string>{});
      // A backup that exists is always the whole untouched file.
      for (const auto& [backup, state] : TakeSnapshot(options.backupFolder)) {
        EXPECT_EQ(state.content, intact) << "a backup that is not the untouched file: " << backup;
      }
      // A look at the workbook that fails before the change (whether it may change, which
      // version it is) counts it as held: it stays untouched.
      if (line == kSaveFailed || line == kBackupFailed || line == kHeldOpen) {
        EXPECT_EQ(ChangedEntries(before, TakeSnapshot(options.folder)), std::vector<std::string>{});
        EXPECT_EQ(TakeSnapshot(options.moveOutFolder).size(), 0u);
      } else if (line == changedLine && setup.backupAndMoveOut) {
        ++fullyDone[error];
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(ReadA2(moved), kNew);
        EXPECT_EQ(EntryNames(options.backupFolder), std::vector<std::string>{name});
      } else if (line == changedLine || line == Replaced(changedLine, " 移出改件 ", " 移出失败 ")) {
        if (line == changedLine) ++fullyDone[error];
        EXPECT_EQ(ReadA2(path), kNew);
        EXPECT_FALSE(std::filesystem::exists(moved));
        EXPECT_EQ(TakeSnapshot(options.folder).at(path).mode, before.at(path).mode);
      } else {
        ADD_FAILURE() << "unexpected line " << line;
      }
    }
    std::printf("%ld file operations failed in turn with errno %d:", calls, error);
    for (const auto& [line, count] : lineCounts) std::printf(" %d x \"%s\"", count, line.c_str());
    std::printf("\n");
  }
  // A failed folder sync after a rename cannot undo it, so those runs are done all the
  // same, whatever the error; a move refused across file systems is done by copying.
  EXPECT_EQ(fullyDone[ENOSPC], fullyDone[EIO]);
  if (setup.backupAndMoveOut) {
    EXPECT_EQ(fullyDone[EXDEV], fullyDone[ENOSPC] + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Reliability, FailingFileOperations,
                         ::testing::Values(FailingRun{".xls", false}, FailingRun{".xlsx", false},
                                           FailingRun{".xls", true}, FailingRun{".xlsx", true}),
                         [](const auto& info) {
                           return std::string(info.param.extension == ".xls" ? "Xls" : "Xlsx") +
                                  (info.param.backupAndMoveOut ? "BackupMoveOut" : "Plain");
                         });

// The settings file holds either its old lines or the new value, whichever step fails.
TEST(DiskFullSettings, EachFailingFileOperationKeepsTheOldFileOrWritesTheNewOne) {
  const std::string before = "[文本]\r\n07=1\r\n保存=1\r\n文件目录=/home/u/旧\r\n";
  long calls = 0;
  {
    TempDir folder;
    WriteBytes(folder / "配置.ini", before);
    platform::fault::Reset();
    ASSERT_TRUE(settings::WriteProfileString(folder / "配置.ini", "文本", "文件目录", "/新"));
    calls = platform::fault::CallCount();
  }
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(calls));
    TempDir folder;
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
}  // namespace tessaly::testing
