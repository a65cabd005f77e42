// The file steps on their own, on plain files: names, the may-change check, the desktop
// folder, backup and move-out with every file operation failing in turn.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>

#include "batch/WorkbookFiles.h"
#include "platform/FileOps.h"
#include "tests/support/BatchTestSupport.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::testing {
namespace {

using batch::FreePathInFolder;
using batch::FreeTemporaryPath;
using batch::WorkbookFileName;

// Runs the file helpers behind a batch command directly on temporary folders: choosing free names,
// judging whether a workbook may be changed, saving, creating and syncing folders, backing up and
// moving out. The failure tests first count the file calls of a clean run, then repeat the step in
// a fresh folder with call 1, 2 and so on failing, once per errno. The call counter and the
// planned failure are shared state in platform::fault, so tests reset them before counting and
// again before checking results. Tests that need root or a second file system skip themselves
// elsewhere.
TEST(WorkbookFileNameTest, TakesWhatFollowsTheLastSlash) {
  EXPECT_EQ(WorkbookFileName("/d/数据/一月.xls"), "一月.xls");
  EXPECT_EQ(WorkbookFileName("/d/old.xls/一月.xls"), "一月.xls");
  EXPECT_EQ(WorkbookFileName("一月.xls"), "一月.xls");
  EXPECT_EQ(WorkbookFileName("/d/x/"), "");
}

TEST(FreeNamesTest, TemporaryNameKeepsTheExtensionAndEndsInTmp) {
  TempDir dir;
  struct Case {
    std::string path, expected;
  } cases[] = {
      {dir / "一月.xls", dir / "一月修改.xls.tmp"},
      {dir / "报表.XLSX", dir / "报表修改.XLSX.tmp"},
      {dir / "a.b.xlsx", dir / "a.b修改.xlsx.tmp"},
      {dir / "old.xls/a.xls", dir / "old.xls/a修改.xls.tmp"},
      {dir / "noext", dir / "noext修改.tmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(FreeTemporaryPath(c.path), c.expected) << c.path;
}

TEST(FreeNamesTest, TakenNamesAreSkippedDanglingLinksIncluded) {
  TempDir dir;
  WriteBytes(dir / "一月修改.xls.tmp", "taken");
  // A test for existence that follows links would call this name free, since the link's target is
  // missing. The link still occupies the name, so the search must go on to (3).
  ASSERT_EQ(::symlink("nowhere", (dir / "一月修改 (2).xls.tmp").c_str()), 0);
  EXPECT_EQ(FreeTemporaryPath(dir / "一月.xls"), dir / "一月修改 (3).xls.tmp");

  WriteBytes(dir / "一月.xls", "");
  WriteBytes(dir / "一月 (2).xls", "");
  // Numbering starts at (2) and stands before the extension: 一月.xls and 一月 (2).xls are taken,
  // which leaves (3). A name without an extension gets the number at its end.
  EXPECT_EQ(FreePathInFolder(dir.Path() + "/", "一月.xls"), dir / "一月 (3).xls");
  EXPECT_EQ(FreePathInFolder(dir.Path() + "/", "二月.xls"), dir / "二月.xls");
  WriteBytes(dir / "noext", "");
  EXPECT_EQ(FreePathInFolder(dir.Path() + "/", "noext"), dir / "noext (2)");
}

// The mode bits decide, not what the current user could do: 0464 passes although the owner has no
// write bit, and 0444 is refused even for root. A lock counts only if it carries this workbook's
// full file name, and an empty lock file is enough.
TEST(WorkbookMayChangeTest, RefusesReadOnlyAndHeldOpenFiles) {
  struct Case {
    const char* name;
    mode_t mode;
    const char* besideIt;  // a file made next to the workbook, or nullptr
    bool mayChange;
  } cases[] = {
      {"plain", 0644, nullptr, true},
      {"only the group may write", 0464, nullptr, true},
      {"no write bit at all", 0444, nullptr, false},
      {"LibreOffice lock", 0644, ".~lock.一月.xls#", false},
      {"Office owner file", 0644, "~$一月.xls", false},
      {"lock of another workbook", 0644, ".~lock.二月.xls#", true},
  };
  for (const Case& c : cases) {
    // A new folder for each case, or the lock file of one case would also stop the next.
    TempDir dir;
    const std::string path = dir / "一月.xls";
    WriteBytes(path, "x");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.besideIt != nullptr) WriteBytes(dir / c.besideIt, "");
    EXPECT_EQ(batch::WorkbookMayChange(path), c.mayChange) << c.name;
  }
}

TEST(WorkbookMayChangeTest, JudgesALinkByItsTargetToo) {
  TempDir dir;
  WriteBytes(dir / "real/一月.xls", "x");
  ASSERT_EQ(::symlink("real/一月.xls", (dir / "link.xls").c_str()), 0);
  EXPECT_TRUE(batch::WorkbookMayChange(dir / "link.xls"));
  // The lock stands beside the target and bears the target's name, not link.xls, so it is found
  // only by resolving the link first.
  WriteBytes(dir / "real/.~lock.一月.xls#", "");
  EXPECT_FALSE(batch::WorkbookMayChange(dir / "link.xls"));
  // With no target there is nothing to judge, and the answer is no.
  ASSERT_EQ(::symlink("gone.xls", (dir / "dangling.xls").c_str()), 0);
  EXPECT_FALSE(batch::WorkbookMayChange(dir / "dangling.xls"));
}

TEST(SaveChangedWorkbookTest, AWorkbookWhoseOwnerCannotBeKeptIsNotSwapped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  TempDir dir;
  // The open modes on the folder and the file rule out a plain permission error, which leaves the
  // owner as the reason for the refusal.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string path = dir / "一月.xls";
  CopyFixture("january.xls", path);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  const FileSnapshot before = Snapshot(path);
  // Another user may write the file and the folder, yet the new file would be theirs.
  const pid_t child = ::fork();
  // The child reports through its exit code: 0 if the save was refused as expected, 1 if it went
  // through, 2 to 4 if the preparation failed. It leaves by _exit so that it does not run the
  // parent's cleanup, which would delete the shared temporary folder.
  if (child == 0) {
    // The group has to change first, because after setuid the process no longer has the right to
    // change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    workbook::WorkbookSession session;
    session.StartApplication();
    session.AttachWorkbooks();
    // Taken before the workbook is opened and handed to the save later, so it describes the file
    // as it was when read.
    const batch::FileVersion read = batch::VersionOf(path);
    if (!session.OpenWorkbook(path)) ::_exit(3);
    session.SelectSheet(1);
    session.SetRangeStart("A2");
    session.SetRangeEnd("A2");
    if (!session.WriteRangeValue("changed")) ::_exit(4);
    ::_exit(batch::SaveChangedWorkbook(session, path, read) ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Snapshot(path) == before);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_TRUE(TemporaryFilesUnder(dir.Path()).empty());
}

// Three adds naming two folders cost two calls, the second SyncAll adds none, and the folder added
// last is synced by the destructor, which makes three.
TEST(PendingFolderSyncsTest, SyncsEachFolderOnceWhenAsked) {
  platform::fault::Reset();
  {
    batch::PendingFolderSyncs pending;
    pending.Add("/");
    pending.Add(".");
    pending.Add("/");
    EXPECT_EQ(platform::fault::CallCount(), 0);  // nothing happens until asked
    pending.SyncAll();
    EXPECT_EQ(platform::fault::CallCount(), 2);
    pending.SyncAll();  // done once, forgotten
    EXPECT_EQ(platform::fault::CallCount(), 2);
    pending.Add("/");
  }
  // What is still pending when the run unwinds is synced on the way out.
  EXPECT_EQ(platform::fault::CallCount(), 3);
}

// With side threads a folder's sync is asked for as soon as the run renames into another
// folder, counted in the run's order of calls, and asked for again when the run comes back.
TEST(PendingFolderSyncsTest, WithSideThreadsAFolderIsSyncedOnceTheRunMovesOnAndAgainOnReturn) {
  TempDir dir;
  const std::string a = dir.Path() + "/", b = dir.Path() + "/b/";
  fs::create_directories(b);
  platform::fault::Reset();
  platform::fault::RecordCalls(true);
  // Declared before the pending syncs, which hold a pointer to it, so that it outlives them.
  platform::SideWork side;
  {
    batch::PendingFolderSyncs pending(&side);
    pending.Add(a);
    pending.Add(a);
    EXPECT_TRUE(platform::fault::RecordedCalls().empty());
    pending.Add(b);
    EXPECT_EQ(platform::fault::RecordedCalls(), std::vector<std::string>{"SyncDirectory " + a});
    // Going back to a makes the run leave b, so b's sync is asked for and a is pending a second
    // time. The first SyncAll then asks for a, and the second finds nothing left, which gives the
    // order a, b, a.
    pending.Add(a);
    pending.SyncAll();
    pending.SyncAll();
  }
  side.Finish();
  EXPECT_EQ(
      platform::fault::RecordedCalls(),
      (std::vector<std::string>{"SyncDirectory " + a, "SyncDirectory " + b, "SyncDirectory " + a}));
  platform::fault::RecordCalls(false);
  platform::fault::Reset();
}

TEST(EnsureFolderTest, CreatesEveryMissingLevelAndRefusesAFile) {
  TempDir dir;
  EXPECT_TRUE(batch::EnsureFolder(dir / "a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  // A folder that already exists counts as success, so callers need not check first.
  EXPECT_TRUE(batch::EnsureFolder(dir / "a/b/c"));
  WriteBytes(dir / "file", "x");
  EXPECT_FALSE(batch::EnsureFolder(dir / "file"));
  EXPECT_FALSE(batch::EnsureFolder(dir / "file/sub"));
}

// Every file operation of a step failing in turn: the step either did all its work or
// left everything as it was, and says which.
long CleanRunCalls(const std::function<bool(TempDir&)>& step) {
  TempDir dir;
  // Sets the count to zero so that the number returned covers this one step; callers use it as the
  // last call to fail.
  platform::fault::Reset();
  EXPECT_TRUE(step(dir));
  return platform::fault::CallCount();
}

// EXDEV is what a rename across file systems reports, and move-out answers it by copying instead
// of giving up.
const int kErrors[] = {ENOSPC, EIO, EXDEV};

TEST(StepFailureTest, BackupIsWholeOrAbsent) {
  const auto backup = [](TempDir& dir) {
    WriteBytes(dir / "一月.xls", "original");
    // An earlier backup holds the plain name, so the new one has to become 一月 (2).xls and must
    // leave this one's content alone.
    WriteBytes(dir / "desk/备份文件夹/一月.xls", "earlier backup");
    return batch::BackupWorkbook(dir / "一月.xls", dir / "desk/备份文件夹");
  };
  const long calls = CleanRunCalls(backup);
  // With no calls counted, the loops below would run zero times and pass without testing anything.
  ASSERT_GT(calls, 0);
  for (const int error : kErrors) {
    for (long n = 1; n <= calls; ++n) {
      TempDir dir;
      platform::fault::FailAtCall(n, error);
      const bool done = backup(dir);
      // Comes before the checks so that the planned failure cannot reach them.
      platform::fault::Reset();
      EXPECT_EQ(ReadBytes(dir / "一月.xls"), "original");
      EXPECT_EQ(ReadBytes(dir / "desk/备份文件夹/一月.xls"), "earlier backup");
      // Any other entry, such as a half-written copy or a temporary file, makes the folder's
      // listing differ.
      const std::vector<std::string> expected =
          done ? std::vector<std::string>{"一月 (2).xls", "一月.xls"}
               : std::vector<std::string>{"一月.xls"};
      EXPECT_EQ(EntryNames(dir / "desk/备份文件夹"), expected) << "call " << n;
      if (done) {
        EXPECT_EQ(ReadBytes(dir / "desk/备份文件夹/一月 (2).xls"), "original");
      }
      // Every failure of the backup's own steps is reported.
      EXPECT_FALSE(done) << "call " << n << " errno " << error;
    }
  }
}

// Moves `dir`/scan/一月.xls into a folder under `outRoot`, counting in `moved` per errno.
void CheckMoveOutFailures(const std::string& outRoot, std::map<int, int>& moved) {
  // The target folder takes the name of the run's temporary folder, so runs that share outRoot do
  // not see each other's files and the workbook keeps its plain name.
  const auto moveOut = [&outRoot](TempDir& dir) {
    WriteBytes(dir / "scan/一月.xls", "changed");
    return batch::MoveOutWorkbook(dir / "scan/一月.xls",
                                  outRoot + "/" + fs::path(dir.Path()).filename().string());
  };
  const long calls = CleanRunCalls(moveOut);
  for (const int error : kErrors) {
    for (long n = 1; n <= calls; ++n) {
      TempDir dir;
      const std::string out = outRoot + "/" + fs::path(dir.Path()).filename().string();
      platform::fault::FailAtCall(n, error);
      const bool done = moveOut(dir);
      platform::fault::Reset();
      if (done) {
        // Counts the runs that succeeded although one call failed. The callers compare these
        // totals with the number of calls whose failure may be passed over.
        ++moved[error];
        EXPECT_FALSE(fs::exists(dir / "scan/一月.xls")) << "call " << n;
        EXPECT_EQ(ReadBytes(out + "/一月.xls"), "changed") << "call " << n;
      } else {
        // A step that reports failure must leave the original in place, or the only copy of the
        // workbook could be lost.
        EXPECT_EQ(ReadBytes(dir / "scan/一月.xls"), "changed") << "call " << n;
        EXPECT_TRUE(EntryNames(out).empty()) << "call " << n;
      }
      EXPECT_TRUE(TemporaryFilesUnder(out).empty()) << "call " << n;
      // This folder lies under outRoot, not under dir, so the end of dir's scope does not remove
      // it.
      fs::remove_all(out);
    }
  }
}

TEST(StepFailureTest, MoveOutIsWholeOrAbsent) {
  TempDir sameFileSystem;
  std::map<int, int> moved;
  CheckMoveOutFailures(sameFileSystem.Path(), moved);
  // Only the folder syncs after the rename may fail unnoticed (the move is done by then);
  // a rename refused across file systems is done by copying.
  EXPECT_EQ(moved[ENOSPC], 2);
  // The two tolerated sync failures count here as well, and the refused rename makes a third
  // success because copying takes over.
  EXPECT_EQ(moved[EXDEV], moved[ENOSPC] + 1);
}

TEST(StepFailureTest, MoveOutAcrossFileSystemsIsWholeOrAbsent) {
  TempDir here;
  TempDir other("/dev/shm");
  if (OnOneFileSystem(here.Path(), other.Path())) GTEST_SKIP() << "no second file system here";
  std::map<int, int> moved;
  CheckMoveOutFailures(other.Path(), moved);
  // Done by copying; only the last folder sync may fail unnoticed.
  EXPECT_EQ(moved[ENOSPC], 1);
}

TEST(MoveOutTest, CopiesAcrossFileSystemsAndKeepsPermissionBits) {
  TempDir dir;
  TempDir other("/dev/shm");
  if (OnOneFileSystem(dir.Path(), other.Path())) GTEST_SKIP() << "no second file system here";
  WriteBytes(dir / "scan/一月.xls", "changed");
  ASSERT_EQ(::chmod((dir / "scan/一月.xls").c_str(), 0640), 0);
  WriteBytes(other / "out/一月.xls", "earlier");
  ASSERT_TRUE(batch::MoveOutWorkbook(dir / "scan/一月.xls", other / "out"));
  EXPECT_FALSE(fs::exists(dir / "scan/一月.xls"));
  EXPECT_EQ(ReadBytes(other / "out/一月.xls"), "earlier");
  EXPECT_EQ(ReadBytes(other / "out/一月 (2).xls"), "changed");
  struct stat moved {};
  ASSERT_EQ(::stat((other / "out/一月 (2).xls").c_str(), &moved), 0);
  // The mask keeps the permission, set-id and sticky bits and drops the file type. A copy is a new
  // file, so 0640 appears here only if the move carries the mode over.
  EXPECT_EQ(moved.st_mode & 07777, 0640u);
  EXPECT_TRUE(TemporaryFilesUnder(other.Path()).empty());
}

TEST(MoveOutTest, ALinkLeavesTheFolderAndItsTargetStays) {
  TempDir dir;
  WriteBytes(dir / "real/一月.xls", "changed");
  fs::create_directories(dir / "scan");
  ASSERT_EQ(::symlink("../real/一月.xls", (dir / "scan/一月.xls").c_str()), 0);
  ASSERT_TRUE(batch::MoveOutWorkbook(dir / "scan/一月.xls", dir / "out"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "scan/一月.xls")));
  // The check must not follow links: had the link itself been moved, a following check could still
  // report a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out/一月.xls")));
  EXPECT_EQ(ReadBytes(dir / "out/一月.xls"), "changed");
  EXPECT_EQ(ReadBytes(dir / "real/一月.xls"), "changed");
}

}  // namespace
}  // namespace tessaly::testing
