// Backup, save and move-out of changed workbooks inside whole runs: the desktop folders,
// clashes, links, lock files, odd names, and steps that fail.

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/BatchTestSupport.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::testing {
namespace {

using batch::ClearAddOp;

// Sets all three fields, so a pattern already in the inputs is overwritten. The default collects
// xls files only; a test on xlsx fixtures has to pass its own pattern or the run finds nothing.
batch::CommandInputs WithOptions(batch::CommandInputs inputs, bool backup, bool moveOut,
                                 const std::string& pattern = "*.xls") {
  inputs.backup = backup;
  inputs.moveOut = moveOut;
  inputs.filePattern = pattern;
  return inputs;
}

// These tests name no backup or move-out folder, so the run falls back to the desktop of the home
// that HomeOverride puts in place. The override must therefore exist before the run starts.
class DesktopFoldersTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DesktopFoldersTest, BothOptionsFillTheDesktopFoldersAndEmptyTheScannedOne) {
  const std::string ext = GetParam();
  TempDir home, scan;
  HomeOverride override(home.Path());
  CopyFixture("january." + ext, scan / ("一月." + ext));
  // Read before the run, because afterwards the workbook is gone from the scanned folder.
  const std::string original = ReadBytes(scan / ("一月." + ext));
  const RunResult run = RunStartCommand(
      WithOptions(FindReplaceInputs("一月", "1月"), true, true, "*." + ext), scan.Path());
  EXPECT_EQ(run.lines,
            std::vector<std::string>{"【发现替换】  备份原件  移出改件 一月." + ext + "\r\n"});
  // The backup must equal the original byte for byte, which shows it was taken before the change;
  // the moved file is checked by its new cell value.
  EXPECT_EQ(ReadBytes(home / ("Desktop/备份文件夹/一月." + ext)), original);
  EXPECT_EQ(ReadBackCell(home / ("Desktop/移出文件夹/一月." + ext), "A2"), "1月 数据");
  EXPECT_TRUE(EntryNames(scan.Path()).empty());
  EXPECT_TRUE(run.reports.at(0).changed);
}

TEST_P(DesktopFoldersTest, TheClearAndAddLineCarriesNoFileNote) {
  const std::string ext = GetParam();
  TempDir home, scan;
  HomeOverride override(home.Path());
  // The desktop is looked up through this file, with $HOME standing for the overridden home, so
  // the two folders are expected under 桌面 and not under Desktop.
  WriteBytes(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
  CopyFixture("january." + ext, scan / ("一月." + ext));
  const RunResult run = RunStartCommand(
      WithOptions(ClearAddInputs(ClearAddOp::ClearAll, ""), true, true, "*." + ext), scan.Path());
  // Both options do their work, as the next checks show, yet the line stays the bare one; the find
  // and replace line would name the steps and the file.
  EXPECT_EQ(run.lines, std::vector<std::string>{"【数据清空】\r\n"});
  EXPECT_EQ(EntryNames(home / "桌面"), (std::vector<std::string>{"备份文件夹", "移出文件夹"}));
  EXPECT_EQ(ReadBackCell(home / ("桌面/移出文件夹/一月." + ext), "A2"), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, DesktopFoldersTest, ::testing::Values("xls", "xlsx"));

// Both options are on, but 三月 is not in the cell. The folders are made only once a workbook really
// has a change to save, so the home stays empty.
TEST(FileStepsTest, NoChangedWorkbookMakesNoDesktopFolder) {
  TempDir home, scan;
  HomeOverride override(home.Path());
  CopyFixture("january.xls", scan / "一月.xls");
  const RunResult run =
      RunStartCommand(WithOptions(FindReplaceInputs("三月", "3月"), true, true), scan.Path());
  EXPECT_EQ(run.lines, std::vector<std::string>{"【未符合不替换】\r\n"});
  EXPECT_TRUE(EntryNames(home.Path()).empty());
}

// Each folder is numbered on its own. The backup folder already holds the plain name and (2), so
// the two workbooks become (3) and (4); the move-out folder holds only the plain name, so they
// become (2) and (3) there.
TEST(FileStepsTest, ClashesTakeTheNextFreeNameAndNothingIsReplaced) {
  TempDir scan, desk;
  CopyFixture("january.xls", scan / "一月.xls");
  CopyFixture("january.xls", scan / "sub/一月.xls");
  WriteBytes(desk / "backup/一月.xls", "earlier backup");
  WriteBytes(desk / "backup/一月 (2).xls", "earlier backup 2");
  WriteBytes(desk / "out/一月.xls", "earlier move");
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.backupFolder = desk / "backup";
  environment.moveOutFolder = desk / "out";
  // One copy serves for both backups, since the two scanned workbooks come from the same fixture.
  const std::string original = ReadBytes(scan / "一月.xls");
  const RunResult run = RunStartCommand(WithOptions(FindReplaceInputs("一月", "1月"), true, true),
                                        scan.Path(), environment);
  const std::string line = "【发现替换】  备份原件  移出改件 一月.xls\r\n";
  EXPECT_EQ(run.lines, (std::vector<std::string>{line, line}));
  EXPECT_EQ(ReadBytes(desk / "backup/一月.xls"), "earlier backup");
  EXPECT_EQ(ReadBytes(desk / "backup/一月 (2).xls"), "earlier backup 2");
  EXPECT_EQ(ReadBytes(desk / "backup/一月 (3).xls"), original);
  EXPECT_EQ(ReadBytes(desk / "backup/一月 (4).xls"), original);
  EXPECT_EQ(ReadBytes(desk / "out/一月.xls"), "earlier move");
  EXPECT_EQ(ReadBackCell(desk / "out/一月 (2).xls", "A2"), "1月 数据");
  EXPECT_EQ(ReadBackCell(desk / "out/一月 (3).xls", "A2"), "1月 数据");
  EXPECT_TRUE(TemporaryFilesUnder(desk.Path()).empty());
}

TEST(FileStepsTest, ABackupFolderRemovedBetweenWorkbooksIsMadeAgain) {
  TempDir scan, desk;
  CopyFixture("january.xls", scan / "a.xls");
  CopyFixture("february.xls", scan / "b.xls");
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.backupFolder = desk / "backup";
  const RunResult run =
      RunStartCommand(WithOptions(ClearAddInputs(ClearAddOp::Append, "!"), true, false),
                      scan.Path(), environment, [&desk] {
                        // Fires only while a's backup exists, so the folder is removed once and
                        // b's later backup is not deleted with it.
                        if (fs::exists(desk / "backup/a.xls")) fs::remove_all(desk / "backup");
                      });
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{"【原始数据后添加】：!\r\n", "【原始数据后添加】：!\r\n"}));
  // The folder went after the first workbook; the second one's backup made it again.
  EXPECT_EQ(EntryNames(desk / "backup"), std::vector<std::string>{"b.xls"});
  EXPECT_EQ(ReadBackCell(scan / "b.xls", "A2"), "二月数据!");
}

// Each case bars the change in its own way, and the same line is expected for all three. The
// LibreOffice lock name ends in # and so misses the *.xls pattern, while the Office owner file
// ends in .xls, is collected as well and adds a line of its own ahead of the workbook's.
TEST(FileStepsTest, AWorkbookThatMayNotChangeIsLeftAlone) {
  const struct {
    const char* name;
    mode_t mode;
    const char* besideIt;
    std::vector<std::string> lines;
  } cases[] = {
      {"no write permission", 0444, nullptr, {"【文件被占用未修改】\r\n"}},
      {"LibreOffice has it open", 0644, ".~lock.一月.xls#", {"【文件被占用未修改】\r\n"}},
      // The owner file matches the pattern too, and is no workbook.
      {"Office has it open", 0644, "~$一月.xls", {"【无法打开】\r\n", "【文件被占用未修改】\r\n"}},
  };
  for (const auto& c : cases) {
    TempDir scan, desk;
    CopyFixture("january.xls", scan / "一月.xls");
    ASSERT_EQ(::chmod((scan / "一月.xls").c_str(), c.mode), 0);
    if (c.besideIt != nullptr) WriteBytes(scan / c.besideIt, "");
    const FileSnapshot before = Snapshot(scan / "一月.xls");
    batch::CommandEnvironment environment = QuietEnvironment();
    environment.backupFolder = desk / "backup";
    environment.moveOutFolder = desk / "out";
    const RunResult run = RunStartCommand(WithOptions(FindReplaceInputs("一月", "1月"), true, true),
                                          scan.Path(), environment);
    EXPECT_EQ(run.lines, c.lines) << c.name;
    EXPECT_TRUE(Snapshot(scan / "一月.xls") == before) << c.name;
    // Not even the backup folder may exist: whether the workbook can change is settled before any
    // file step begins.
    EXPECT_TRUE(EntryNames(desk.Path()).empty()) << c.name;
  }
}

TEST(FileStepsTest, ALinkedWorkbookIsWrittenThroughAndStaysALink) {
  TempDir dir;
  CopyFixture("january.xls", dir / "real/一月.xls");
  fs::create_directories(dir / "scan");
  // The target is relative to the folder of the link, so it leads from scan up to dir and into
  // real.
  ASSERT_EQ(::symlink("../real/一月.xls", (dir / "scan/link.xls").c_str()), 0);
  const RunResult run =
      RunStartCommand(WithOptions(FindReplaceInputs("一月", "1月"), false, false), dir / "scan");
  EXPECT_EQ(run.lines, std::vector<std::string>{"【发现替换】 \r\n"});
  EXPECT_TRUE(fs::is_symlink(dir / "scan/link.xls"));
  EXPECT_EQ(fs::read_symlink(dir / "scan/link.xls"), "../real/一月.xls");
  EXPECT_EQ(ReadBackCell(dir / "real/一月.xls", "A2"), "1月 数据");
  // Searched from the top, because a leftover could lie beside the link or beside the real file.
  EXPECT_TRUE(TemporaryFilesUnder(dir.Path()).empty());

  // Moved out, the link leaves the scanned folder as a copy of the workbook.
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.moveOutFolder = dir / "out";
  // The first run left 1月 in the real file, so the search and the replacement are swapped here to
  // get another change.
  const RunResult moved = RunStartCommand(
      WithOptions(FindReplaceInputs("1月", "一月"), false, true), dir / "scan", environment);
  EXPECT_EQ(moved.lines, std::vector<std::string>{"【发现替换】  移出改件 link.xls\r\n"});
  EXPECT_TRUE(EntryNames(dir / "scan").empty());
  EXPECT_EQ(ReadBackCell(dir / "out/link.xls", "A2"), "一月 数据");
  // The change went through the link into the real file before the move, so both the moved copy
  // and the real file hold it.
  EXPECT_EQ(ReadBackCell(dir / "real/一月.xls", "A2"), "一月 数据");
}

// Three things at once: an upper-case extension still matches *.xls, a folder called old.xls is
// walked into and not treated as a workbook, and a temporary name that already exists is left to
// its owner. Three workbooks therefore give exactly three lines.
TEST(FileStepsTest, OddNamesAndATakenTemporaryName) {
  TempDir scan;
  CopyFixture("january.xls", scan / "大写.XLS");
  CopyFixture("january.xls", scan / "old.xls/一月.xls");
  CopyFixture("january.xls", scan / "taken.xls");
  WriteBytes(scan / "taken修改.xls.tmp", "somebody's file");
  const RunResult run =
      RunStartCommand(WithOptions(FindReplaceInputs("一月", "1月"), false, false), scan.Path());
  EXPECT_EQ(run.lines, std::vector<std::string>(3, "【发现替换】 \r\n"));
  EXPECT_EQ(ReadBackCell(scan / "大写.XLS", "A2"), "1月 数据");
  EXPECT_EQ(ReadBackCell(scan / "old.xls/一月.xls", "A2"), "1月 数据");
  EXPECT_EQ(ReadBackCell(scan / "taken.xls", "A2"), "1月 数据");
  EXPECT_EQ(ReadBytes(scan / "taken修改.xls.tmp"), "somebody's file");
  // The foreign file has the form of a temporary name itself, so it is the one entry expected
  // here; a second would be a leftover of the run.
  EXPECT_EQ(TemporaryFilesUnder(scan.Path()), std::vector<std::string>{scan / "taken修改.xls.tmp"});
  EXPECT_EQ(EntryNames(scan.Path()),
            (std::vector<std::string>{"old.xls", "taken.xls", "taken修改.xls.tmp", "大写.XLS"}));
}

// A save puts a new file in the place of the old one, so mode and owner have to be carried over.
// Mode 0604 is used because a usual umask would not produce it by chance: 022 gives 0644.
TEST(FileStepsTest, PermissionBitsAndOwnerAreKept) {
  TempDir scan;
  CopyFixture("january.xls", scan / "一月.xls");
  ASSERT_EQ(::chmod((scan / "一月.xls").c_str(), 0604), 0);
  // Run as root, the new file would otherwise belong to root.
  const bool root = ::geteuid() == 0;
  // Only root may give a file to another user, so the owner is checked only then; the mode is
  // checked in either case.
  if (root) {
    ASSERT_EQ(::chown((scan / "一月.xls").c_str(), 4321, 4321), 0);
  }
  RunStartCommand(WithOptions(FindReplaceInputs("一月", "1月"), false, false), scan.Path());
  struct stat st {};
  ASSERT_EQ(::stat((scan / "一月.xls").c_str(), &st), 0);
  // The mask drops the file type bits: a regular file's 0100604 becomes 0604.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
  }
  EXPECT_EQ(ReadBackCell(scan / "一月.xls", "A2"), "1月 数据");
}

TEST(FileStepsTest, AFailedBackupLeavesTheWorkbookUnchanged) {
  TempDir scan, desk;
  CopyFixture("january.xls", scan / "一月.xls");
  // No folder can be made beneath a plain file, whoever runs the test; taking away permissions
  // would not stop root.
  WriteBytes(desk / "blocker", "a file where the folder should be");
  const FileSnapshot before = Snapshot(scan / "一月.xls");
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.backupFolder = desk / "blocker/backup";
  environment.moveOutFolder = desk / "out";
  const RunResult run = RunStartCommand(WithOptions(FindReplaceInputs("一月", "1月"), true, true),
                                        scan.Path(), environment);
  EXPECT_EQ(run.lines, std::vector<std::string>{"【备份失败未修改】\r\n"});
  EXPECT_TRUE(Snapshot(scan / "一月.xls") == before);
  EXPECT_FALSE(fs::exists(desk / "out"));
  EXPECT_FALSE(run.reports.at(0).changed);
}

// The save comes before the move, so a failed move leaves a changed workbook in the scanned
// folder. The report then has changed set and a failure text together, and code reading it must
// not take one to exclude the other.
TEST(FileStepsTest, AFailedMoveOutKeepsTheChangedWorkbookAndSaysSo) {
  const struct {
    batch::CommandInputs inputs;
    std::string line;
  } cases[] = {
      {FindReplaceInputs("一月", "1月"), "【发现替换】  移出失败 一月.xls\r\n"},
      {ClearAddInputs(ClearAddOp::SetText, "新"), "【清空数据并添加】：新 移出失败 \r\n"},
  };
  for (const auto& c : cases) {
    TempDir scan, desk;
    CopyFixture("january.xls", scan / "一月.xls");
    WriteBytes(desk / "blocker", "a file where the folder should be");
    batch::CommandEnvironment environment = QuietEnvironment();
    environment.moveOutFolder = desk / "blocker/out";
    const RunResult run =
        RunStartCommand(WithOptions(c.inputs, false, true), scan.Path(), environment);
    EXPECT_EQ(run.lines, std::vector<std::string>{c.line});
    // Compared with the old value because the two cases write different new ones.
    EXPECT_NE(ReadBackCell(scan / "一月.xls", "A2"), "一月 数据");
    EXPECT_TRUE(run.reports.at(0).changed);
    EXPECT_EQ(run.reports.at(0).failure, "移出失败");
  }
}

TEST(FileStepsTest, AWorkbookAnotherProgramSavedMeanwhileKeepsThatVersion) {
  const std::string theirs = "the version another program saved";
  const FileHook rewrite = [&theirs](const std::string& path) { WriteBytes(path, theirs); };
  // Renaming over the path puts a different file under the same name, while the other hook writes
  // to the path directly. Both kinds of change must be noticed.
  const FileHook replace = [&theirs](const std::string& path) {
    WriteBytes(path + ".theirs", theirs);
    fs::rename(path + ".theirs", path);
  };
  // The moment decides the line: a change after the read is found before saving starts and counts
  // as the file being in use, while one made during the save is found before the new file takes
  // its place and counts as a failed save.
  const struct {
    const char* name;
    FileHook afterRead, afterSave;
    std::string line;
  } cases[] = {
      {"rewritten in place after the read", rewrite, nullptr, "【文件被占用未修改】\r\n"},
      {"replaced after the read", replace, nullptr, "【文件被占用未修改】\r\n"},
      {"rewritten in place while the new file was written", nullptr, rewrite,
       "【保存失败未修改】\r\n"},
      {"replaced while the new file was written", nullptr, replace, "【保存失败未修改】\r\n"},
  };
  for (const auto& c : cases) {
    TempDir scan, desk;
    const std::string workbook = scan / "一月.xlsx";
    CopyFixture("january.xlsx", workbook);
    const std::string original = ReadBytes(workbook);
    batch::CommandEnvironment environment = QuietEnvironment();
    environment.backupFolder = desk / "backup";
    environment.moveOutFolder = desk / "out";
    // The path handed to the hook is ignored, since the change has to hit the workbook itself.
    // Calling an empty hook would throw, hence the test.
    const auto afterSave = [&c, &workbook](const std::string&) {
      if (c.afterSave) c.afterSave(workbook);
    };
    const RunResult run =
        RunStartCommand(WithOptions(FindReplaceInputs("一月", "1月"), true, true, "*.xlsx"),
                        scan.Path(), environment, {}, HookedEngines(c.afterRead, afterSave));
    EXPECT_EQ(run.lines, std::vector<std::string>{c.line}) << c.name;
    EXPECT_EQ(ReadBytes(workbook), theirs) << c.name;
    EXPECT_TRUE(TemporaryFilesUnder(scan.Path()).empty()) << c.name;
    EXPECT_TRUE(EntryNames(desk / "out").empty()) << c.name;
    // The backup may or may not have been made by the time the change is noticed; if there is one,
    // it must hold what was read and not the other program's version.
    for (const std::string& backup : EntryNames(desk / "backup"))
      EXPECT_EQ(ReadBytes(desk / ("backup/" + backup)), original) << c.name;
    EXPECT_FALSE(run.reports.at(0).changed) << c.name;
  }
}

// The exclusive create of the temporary file is the look for a free name, so a name
// another program holds, whenever it took it, is passed over and keeps its content.
TEST(FileStepsTest, ATemporaryNameTakenByAnotherProgramStaysWithItsOwner) {
  for (const std::string ext : {"xls", "xlsx"}) {
    TempDir scan;
    const std::string workbook = scan / ("一月." + ext);
    CopyFixture("january." + ext, workbook);
    const std::string theirs = scan / ("一月修改." + ext + ".tmp");
    WriteBytes(theirs, "theirs");
    std::string written;
    const FileHook noteTheName = [&written](const std::string& path) { written = path; };
    const RunResult run = RunStartCommand(
        WithOptions(FindReplaceInputs("一月", "1月"), false, false, "*." + ext), scan.Path(),
        QuietEnvironment(), {}, HookedEngines(nullptr, nullptr, noteTheName));
    EXPECT_EQ(run.lines, std::vector<std::string>{"【发现替换】 \r\n"}) << ext;
    // The number goes in front of the extension: with 一月修改.xls.tmp taken, the next name tried is
    // 一月修改 (2).xls.tmp.
    EXPECT_EQ(written, scan / ("一月修改 (2)." + ext + ".tmp")) << ext;
    EXPECT_EQ(ReadBackCell(workbook, "A2"), "1月 数据") << ext;
    EXPECT_EQ(ReadBytes(theirs), "theirs") << ext;
    EXPECT_EQ(TemporaryFilesUnder(scan.Path()), std::vector<std::string>{theirs}) << ext;
  }
}

// The lines read as if the backup and the move had been done, and newValue is worked out, but
// changed stays false because nothing was saved. The empty home shows that no desktop folder was
// made either.
TEST(FileStepsTest, ADryRunDecidesEveryLineAndTouchesNothing) {
  TempDir home, scan;
  HomeOverride override(home.Path());
  CopyFixture("january.xls", scan / "一月.xls");
  CopyFixture("february.xls", scan / "二月.xls");
  const FileSnapshot january = Snapshot(scan / "一月.xls"), february = Snapshot(scan / "二月.xls");
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.dryRun = true;
  const RunResult run = RunStartCommand(WithOptions(FindReplaceInputs("一月", "1月"), true, true),
                                        scan.Path(), environment);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"【发现替换】  备份原件  移出改件 一月.xls\r\n",
                                                 "【未符合不替换】\r\n"}));
  EXPECT_TRUE(Snapshot(scan / "一月.xls") == january);
  EXPECT_TRUE(Snapshot(scan / "二月.xls") == february);
  EXPECT_TRUE(EntryNames(home.Path()).empty());
  EXPECT_FALSE(run.reports.at(0).changed);
  EXPECT_EQ(run.reports.at(0).newValue, "1月 数据");
}

// A rename cannot cross file systems, so the move has to copy the workbook and then remove it from
// the scanned folder. On Linux /dev/shm is usually a file system of its own in memory; where it is
// not, the test is skipped, as a plain rename would prove nothing.
TEST(FileStepsTest, AMoveOutToAnotherFileSystemCopiesAndRemoves) {
  TempDir scan;
  TempDir other("/dev/shm");
  if (OnOneFileSystem(scan.Path(), other.Path())) GTEST_SKIP() << "no second file system here";
  CopyFixture("january.xlsx", scan / "一月.xlsx");
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.moveOutFolder = other / "out";
  const RunResult run =
      RunStartCommand(WithOptions(FindReplaceInputs("一月", "1月"), false, true, "*.xlsx"),
                      scan.Path(), environment);
  EXPECT_EQ(run.lines, std::vector<std::string>{"【发现替换】  移出改件 一月.xlsx\r\n"});
  EXPECT_TRUE(EntryNames(scan.Path()).empty());
  EXPECT_EQ(ReadBackCell(other / "out/一月.xlsx", "A2"), "1月 数据");
}

}  // namespace
}  // namespace tessaly::testing
