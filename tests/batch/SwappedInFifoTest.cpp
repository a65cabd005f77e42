// A FIFO put at a workbook's path after the scan found a workbook there: no open of the
// workbook, of the backup's source or of a moved-out copy's source may wait for a writer.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/FileOps.h"
#include "tests/support/BatchTestSupport.h"

namespace tessaly::testing {
namespace {

void ReplaceWithFifo(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return;
  ::unlink(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

TEST(SwappedInFifoTest, NoOpenWaitsForAWriter) {
  const struct {
    const char* when;
    bool backup;
    bool moveOut;
    const char* swappedAt;  // the first file call under this folder of the run swaps it in
    std::string line;
  } cases[] = {
      {"between the scan and the workbook's open", false, false, nullptr, "【无法打开】\r\n"},
      {"before the backup copies it", true, false, "backup", "【备份失败未修改】\r\n"},
      {"before the move-out copies it", false, true, "out", "【发现替换】  移出失败 a.xls\r\n"},
  };
  // A blocked open would hang the test; the alarm ends it instead.
  ::alarm(60);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    TempDir dir;
    // Through a link, so that the move-out copies the workbook rather than renaming it.
    CopyFixture("january.xls", dir / "real/a.xls");
    fs::create_directories(dir / "scan");
    ASSERT_EQ(::symlink((dir / "real/a.xls").c_str(), (dir / "scan/a.xls").c_str()), 0);
    batch::CommandInputs inputs = FindReplaceInputs("一月", "1月");
    inputs.backup = c.backup;
    inputs.moveOut = c.moveOut;
    batch::CommandEnvironment environment = QuietEnvironment();
    environment.backupFolder = dir / "backup";
    environment.moveOutFolder = dir / "out";
    const std::string workbook = dir / "real/a.xls";
    std::function<void()> afterScan;
    platform::fault::Reset();
    if (c.swappedAt == nullptr) {
      afterScan = [&workbook] { ReplaceWithFifo(workbook); };
    } else {
      const std::string folder = dir / c.swappedAt;
      platform::fault::BeforeEachCall(
          [folder, workbook](const std::string&, const std::string& path) {
            if (path.rfind(folder, 0) == 0) ReplaceWithFifo(workbook);
          });
    }
    const RunResult run = RunStartCommand(inputs, dir / "scan", environment, afterScan);
    platform::fault::Reset();
    EXPECT_EQ(run.lines, std::vector<std::string>{c.line});
    EXPECT_TRUE(EntryNames(dir / "backup").empty());
    EXPECT_TRUE(EntryNames(dir / "out").empty());
    EXPECT_TRUE(TemporaryFilesUnder(dir.Path()).empty());
  }
  ::alarm(0);
}

}  // namespace
}  // namespace tessaly::testing
