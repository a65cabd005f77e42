// What a run reaches in a tree: each file once whatever the paths to it, never its own
// backup or move-out folders, and a line for every folder it could not list.

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/BatchTestSupport.h"
#include "tests/support/LongPath.h"

namespace tessaly::testing {
namespace {

constexpr const char* kSameFile = "【同一文件已处理】\r\n";
constexpr const char* kAppended = "【原始数据后添加】：!\r\n";

batch::CommandInputs AppendInputs(bool backup, bool moveOut) {
  batch::CommandInputs inputs = ClearAddInputs(batch::ClearAddOp::Append, "!");
  inputs.backup = backup;
  inputs.moveOut = moveOut;
  return inputs;
}

TEST(TreeReachTest, AWorkbookReachedThroughSeveralPathsIsTreatedOnce) {
  TempDir dir;
  const std::string scan = dir / "scan" + "/";
  CopyFixture("january.xls", scan + "a.xls");
  const std::string untouched = ReadBytes(scan + "a.xls");
  // The link sorts first, so it is the path the workbook is treated through; a hard link
  // and a link from a subfolder come later.
  ASSERT_EQ(::symlink("a.xls", (scan + "L.xls").c_str()), 0);
  ASSERT_EQ(::link((scan + "a.xls").c_str(), (scan + "hard.xls").c_str()), 0);
  fs::create_directories(scan + "sub");
  ASSERT_EQ(::symlink("../a.xls", (scan + "sub/again.xls").c_str()), 0);
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.backupFolder = dir / "bak";
  environment.moveOutFolder = dir / "out";

  const RunResult run = RunStartCommand(AppendInputs(true, true), scan, environment);

  EXPECT_EQ(run.lines, (std::vector<std::string>{kAppended, kSameFile, kSameFile, kSameFile}));
  ASSERT_EQ(run.reports.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_FALSE(run.reports[i].changed) << run.reports[i].path;
    EXPECT_EQ(run.reports[i].failure, "") << "nothing failed: the file was treated already";
  }
  // One change, one backup of the untouched file, one copy moved out.
  EXPECT_EQ(ReadBackCell(scan + "a.xls", "A2"), "一月 数据!");
  EXPECT_EQ(EntryNames(dir / "bak"), std::vector<std::string>{"L.xls"});
  EXPECT_EQ(ReadBytes(dir / "bak/L.xls"), untouched);
  EXPECT_EQ(EntryNames(dir / "out"), std::vector<std::string>{"L.xls"});
}

TEST(TreeReachTest, TheBackupAndMoveOutFoldersAreNeverScannedUnlessChosen) {
  TempDir home, given;
  HomeOverride override(home.Path());
  const std::string desk = home / "Desktop";
  for (const char* relative : {"a.xls", "备份文件夹/a.xls", "移出文件夹/a.xls", "given/a.xls"})
    CopyFixture("january.xls", desk + "/" + relative);
  const std::string untouched = ReadBytes(desk + "/a.xls");
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.backupFolder = desk + "/given";  // also kept out when this run does not use it

  const RunResult run = RunStartCommand(AppendInputs(false, false), desk, environment);
  EXPECT_EQ(run.lines, std::vector<std::string>{kAppended});
  for (const char* relative : {"备份文件夹/a.xls", "移出文件夹/a.xls", "given/a.xls"})
    EXPECT_EQ(ReadBytes(desk + "/" + relative), untouched) << relative;

  // Chosen itself, a backup folder is treated like any other.
  const RunResult chosen =
      RunStartCommand(AppendInputs(false, false), desk + "/备份文件夹", environment);
  EXPECT_EQ(chosen.lines, std::vector<std::string>{kAppended});
}

TEST(TreeReachTest, AFolderThatCannotBeListedGetsItsOwnLine) {
  TempDir scan;
  CopyFixture("january.xls", scan / "a.xls");
  const std::string level = MakeTooLongFolderChain(scan.Path());
  ASSERT_FALSE(level.empty());

  RecordingHost host;
  batch::CommandInputs inputs = AppendInputs(false, false);
  inputs.fixedFolder = scan.Path();
  batch::PathList paths;
  workbook::WorkbookSession session;
  batch::StartCommand(inputs, paths, session, host, QuietEnvironment());
  ASSERT_EQ(host.reports.size(), 2u);
  const batch::WorkbookReport& folder = host.reports[1];
  EXPECT_EQ(folder.path.rfind(scan / level + "/", 0), 0u);
  EXPECT_EQ(folder.path.back(), '/');
  EXPECT_EQ(folder.line, "【无法读取文件夹】\r\n");
  EXPECT_EQ(folder.failure, "【无法读取文件夹】");
  EXPECT_EQ(folder.reason, "the folder's path is too long");
  EXPECT_EQ(host.fileList.at(1), folder.path + "\r\n");
  EXPECT_EQ(ReadBackCell(scan / "a.xls", "A2"), "一月 数据!");

  // The pre-read lists it too, and the preview shows it as a workbook it cannot read.
  RecordingHost preRead;
  preRead.folderAnswer = scan.Path();
  batch::PathList listed;
  ASSERT_EQ(batch::PreReadFolderFiles(inputs, listed, preRead), batch::CommandOutcome::Completed);
  EXPECT_EQ(listed, (batch::PathList{scan / "a.xls", folder.path}));
  ASSERT_EQ(batch::PreviewCellValues(inputs, listed, session, preRead),
            batch::CommandOutcome::Completed);
  EXPECT_EQ(preRead.resultList, (std::vector<std::string>{"【 一月数据! 】\r\n", "【  】\r\n"}));
}

}  // namespace
}  // namespace tessaly::testing
