// Every file operation of a run made to fail in turn, the engine's save included: the
// workbook is either untouched or fully changed, nothing is lost, and its line says which.

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "BatchTestSupport.h"
#include "platform/FileOps.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::testing {
namespace {

const std::string kDone = "【发现替换】  备份原件  移出改件 一月.";
const std::string kMoveFailed = "【发现替换】  备份原件  移出失败 一月.";

class FailureInjectionTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FailureInjectionTest, EachFileOperationFailingInTurn) {
  const std::string ext = GetParam();
  const std::string name = "一月." + ext;
  const auto runOnce = [&](long failAt, int error, TempDir& dir) {
    CopyFixture("january." + ext, dir / ("scan/" + name));
    batch::CommandInputs inputs = FindReplaceInputs("一月", "1月");
    inputs.backup = inputs.moveOut = true;
    inputs.filePattern = "*." + ext;
    batch::CommandEnvironment environment = QuietEnvironment();
    environment.backupFolder = dir / "backup";
    environment.moveOutFolder = dir / "out";
    if (failAt == 0) {
      platform::fault::Reset();
    } else {
      platform::fault::FailAtCall(failAt, error);
    }
    const RunResult run = RunStartCommand(inputs, dir / "scan", environment);
    const long calls = platform::fault::CallCount();
    platform::fault::Reset();
    EXPECT_EQ(run.lines.size(), 1u);
    return std::make_pair(run.lines.empty() ? std::string() : run.lines[0], calls);
  };

  long calls = 0;
  {
    TempDir dir;
    const auto [line, count] = runOnce(0, 0, dir);
    ASSERT_EQ(line, kDone + ext + "\r\n");
    calls = count;
  }
  ASSERT_GT(calls, 3);
  std::map<int, int> fullyDone;
  for (const int error : {ENOSPC, EIO, EACCES, EXDEV})
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE("failing call " + std::to_string(n) + " with errno " + std::to_string(error));
      TempDir dir;
      const std::string original =
          (CopyFixture("january." + ext, dir / "pristine"), ReadBytes(dir / "pristine"));
      const auto [line, count] = runOnce(n, error, dir);
      EXPECT_TRUE(TemporaryFilesUnder(dir.Path()).empty());
      // A backup that exists is always the whole untouched file.
      for (const std::string& backup : EntryNames(dir / "backup"))
        EXPECT_EQ(ReadBytes(dir / ("backup/" + backup)), original);
      if (line == kDone + ext + "\r\n") {
        ++fullyDone[error];
        EXPECT_FALSE(fs::exists(dir / ("scan/" + name)));
        EXPECT_EQ(ReadBackCell(dir / ("out/" + name), "A2"), "1月 数据");
        EXPECT_EQ(EntryNames(dir / "backup"), std::vector<std::string>{name});
      } else if (line == kMoveFailed + ext + "\r\n") {
        EXPECT_EQ(ReadBackCell(dir / ("scan/" + name), "A2"), "1月 数据");
        EXPECT_TRUE(EntryNames(dir / "out").empty());
      } else {
        // A failed look before the change (may it change, which version) holds it back.
        EXPECT_TRUE(line == "【备份失败未修改】\r\n" || line == "【保存失败未修改】\r\n" ||
                    line == "【文件被占用未修改】\r\n")
            << line;
        EXPECT_EQ(ReadBytes(dir / ("scan/" + name)), original);
        EXPECT_TRUE(EntryNames(dir / "out").empty());
      }
    }
  // A failed folder sync after a rename cannot undo it, so those runs are done all the
  // same; a move refused across file systems is done by copying: one more.
  EXPECT_EQ(fullyDone[ENOSPC], fullyDone[EIO]);
  EXPECT_EQ(fullyDone[EXDEV], fullyDone[ENOSPC] + 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, FailureInjectionTest, ::testing::Values("xls", "xlsx"));

}  // namespace
}  // namespace tessaly::testing
