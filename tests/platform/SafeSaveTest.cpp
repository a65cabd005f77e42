/*
 * Checks saving through a temporary file that is renamed over the target, both in one call and
 * split into Prepare, MakeDurable and Place. Whatever stops a save before its rename, the target
 * must keep its old content and the temporary must be gone. Injected failures show which step is
 * reported, and recorded calls show which operations ran. Both facilities are shared state, so the
 * tests switch them off again once they are done.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/FileOps.h"
#include "platform/SafeSave.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace tessaly::platform {
namespace {

using tessaly::testing::EntryNames;
using tessaly::testing::ReadBytes;
using tessaly::testing::TempDir;
using tessaly::testing::WriteBytes;

// Gives temporary names beside the target: n = 1 makes "book.xls.1.tmp" and n = 3 the last one,
// while from 4 on there is no name left to try.
SaveOptions NumberedBeside(mode_t mode) {
  SaveOptions options;
  options.temporaryName = [](const std::string& target, int n) {
    return n > 3 ? std::string() : target + "." + std::to_string(n) + ".tmp";
  };
  options.mode = mode;
  return options;
}

ContentWriter Writing(const std::string& content) {
  // Captures the content by value, because the writer is run after the argument, often a temporary
  // string, may be gone.
  return [content](OutputFile& out) { return out.Write(content); };
}

TEST(SafeSave, EachFailingStepIsNamedAndLeavesTheTargetWhole) {
  const struct {
    long call;
    int error;
    std::string reason;
  } cases[] = {
      {1, ENOSPC, "create: No space left on device"}, {2, EIO, "write: Input/output error"},
      {3, EPERM, "mode: Operation not permitted"},    {4, EIO, "sync: Input/output error"},
      {5, EIO, "close: Input/output error"},          {6, EACCES, "check: Permission denied"},
      {7, EACCES, "rename: Permission denied"},
  };
  // The table pins the order of the calls that can fail, so a call added to the save shifts the
  // numbers after it. Syncing the folder is left out: it follows the rename, when the target
  // already holds the new content.
  for (const auto& c : cases) {
    TempDir dir;
    const std::string target = testing::WriteBytes(dir / "book.xls", "old");
    fault::FailAtCall(c.call, c.error);
    const SaveResult result = SaveFileSafely(target, Writing("new"), NumberedBeside(0640));
    // Reset before the checks, so that the failure cannot outlast its own case.
    fault::Reset();
    EXPECT_EQ(result.Describe(), c.reason);
    EXPECT_EQ(ReadBytes(target), "old") << c.reason;
    EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"book.xls"}) << c.reason;
  }
}

TEST(SafeSave, TakesAFreeNameSetsTheExactModeAndSyncsTheFolder) {
  TempDir dir;
  const std::string target = testing::WriteBytes(dir / "book.xls", "old");
  // Occupies a name the save could pick for its temporary; the save has to take another and leave
  // this file alone.
  const std::string taken = testing::WriteBytes(dir / "book.xls.1.tmp", "somebody's");
  fault::RecordCalls(true);
  const SaveResult result = SaveFileSafely(target, Writing("new"), NumberedBeside(0664));
  const std::vector<std::string> calls = fault::RecordedCalls();
  fault::RecordCalls(false);
  ASSERT_TRUE(result.Saved()) << result.Describe();
  EXPECT_EQ(result.placed, target);
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_EQ(ReadBytes(taken), "somebody's");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0664u);  // not narrowed by the umask
  EXPECT_EQ(calls.back(), "SyncDirectory " + dir.Path() + "/");
}

TEST(SafeSave, TheLastLookOrAFailedWriterStopsTheSave) {
  TempDir dir;
  const std::string target = testing::WriteBytes(dir / "book.xls", "old");
  SaveOptions options = NumberedBeside(0600);
  // A nonzero result from this last look stops the save just before the rename and is reported as
  // the "check" step.
  options.beforeRename = [] { return EBUSY; };
  EXPECT_EQ(SaveFileSafely(target, Writing("new"), options).Describe(),
            "check: Device or resource busy");
  const ContentWriter failing = [](OutputFile& out) {
    out.Write("half");
    out.Close();  // a writer may close the file; it is removed all the same
    return ENOSPC;
  };
  // Only the step is compared here; the listing below then covers the temporaries of both stopped
  // saves.
  EXPECT_EQ(SaveFileSafely(target, failing, NumberedBeside(0600)).step, SaveStep::Write);
  EXPECT_EQ(ReadBytes(target), "old");
  EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"book.xls"});
}

// The calls whose operation is `name`, of those recorded since the last look.
std::size_t CallsNamed(const std::string& name) {
  std::size_t n = 0;
  // Counts the entries that start with the name and a space. The space matters: without it "Sync"
  // would also count "SyncDirectory ...".
  for (const std::string& call : fault::RecordedCalls()) n += call.rfind(name + " ", 0) == 0;
  return n;
}

TEST(PreparedSave, SyncsOnlyWhenMadeDurableAndRenamesOnlyWhenPlaced) {
  TempDir dir;
  const std::string target = testing::WriteBytes(dir / "book.xls", "old");
  const SaveOptions options = NumberedBeside(0640);
  fault::RecordCalls(true);
  PreparedSave save = PreparedSave::Prepare(target, Writing("new"), options);
  EXPECT_EQ(CallsNamed("Sync"), 0u);
  save.MakeDurable();
  EXPECT_EQ(CallsNamed("Sync"), 1u);
  EXPECT_EQ(CallsNamed("RenameReplacing"), 0u);
  EXPECT_EQ(ReadBytes(target), "old");
  const SaveResult result = save.Place(target, options);
  EXPECT_EQ(CallsNamed("RenameReplacing"), 1u);
  // The count still includes the sync made by MakeDurable, so 1 here means that Place did not sync
  // the file a second time.
  EXPECT_EQ(CallsNamed("Sync"), 1u);
  fault::RecordCalls(false);
  ASSERT_TRUE(result.Saved()) << result.Describe();
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"book.xls"});
}

TEST(PreparedSave, ASaveDroppedOrRefusedBeforeItsRenameLeavesOnlyTheTarget) {
  TempDir dir;
  const std::string target = testing::WriteBytes(dir / "book.xls", "old");
  SaveOptions options = NumberedBeside(0600);
  {
    PreparedSave written = PreparedSave::Prepare(target, Writing("new"), options);
    PreparedSave durable = PreparedSave::Prepare(target, Writing("new"), options);
    durable.MakeDurable();
    // The target and two temporaries: saves prepared for the same target at the same time must not
    // share a name.
    EXPECT_EQ(EntryNames(dir.Path()).size(), 3u);
    // Moving hands over the temporary. At the end of the block `moved` is destroyed first and the
    // emptied `written` last, and neither may leave a file or touch the target.
    PreparedSave moved = std::move(written);
  }
  EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"book.xls"});
  options.beforeRename = [] { return EBUSY; };
  PreparedSave refused = PreparedSave::Prepare(target, Writing("new"), options);
  refused.MakeDurable();
  EXPECT_EQ(refused.Place(target, options).Describe(), "check: Device or resource busy");
  // `refused` is still alive during these checks, so its temporary must be removed by the refusal
  // itself, not by the destructor.
  EXPECT_TRUE(refused.Failed());
  EXPECT_EQ(ReadBytes(target), "old");
  EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"book.xls"});
}

}  // namespace
}  // namespace tessaly::platform
