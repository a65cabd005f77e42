/*
 * Exercises creating, renaming and copying files in a real temporary directory, where a file
 * already there must survive. The operations return 0 or an errno value, and the tests compare
 * both that value and what is then on disk. Failures come from the fault counter, which the
 * operations and the tests share, so a test arms it, runs an operation and looks at the directory
 * afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/FileOps.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace tessaly::platform {
namespace {

using tessaly::testing::EntryNames;
using tessaly::testing::ReadBytes;
using tessaly::testing::TempDir;
using tessaly::testing::WriteBytes;

class FileOpsTest : public ::testing::Test {
 protected:
  // The fault state lives outside the fixture, so a test that stops early at an ASSERT would
  // otherwise leave its armed failure to the next test.
  void TearDown() override { fault::Reset(); }
  TempDir dir_;
};

TEST_F(FileOpsTest, FailAtCallFailsExactlyTheNthCall) {
  // The failure strikes once: calls 1 and 2 succeed, 3 returns EIO, 4 succeeds again. The failed
  // call is counted too, hence a count of 4.
  fault::FailAtCall(3, EIO);
  EXPECT_EQ(MakeDirectory(dir_ / "1"), 0);
  EXPECT_EQ(MakeDirectory(dir_ / "2"), 0);
  EXPECT_EQ(MakeDirectory(dir_ / "3"), EIO);
  EXPECT_EQ(MakeDirectory(dir_ / "4"), 0);
  EXPECT_EQ(fault::CallCount(), 4);
  // The failing call did nothing.
  EXPECT_EQ(EntryNames(dir_.Path()), (std::vector<std::string>{"1", "2", "4"}));

  fault::Reset();
  EXPECT_EQ(fault::CallCount(), 0);
  EXPECT_EQ(MakeDirectory(dir_ / "5"), 0);
}

TEST_F(FileOpsTest, CreateNewNeverReplacesAnything) {
  const std::string existing = WriteBytes(dir_ / "kept.xls", "original");
  OutputFile out;
  EXPECT_EQ(out.CreateNew(existing), EEXIST);
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(ReadBytes(existing), "original");

  // A dangling link counts as something there: its target is not created.
  const std::string link = dir_ / "link.xls";
  ASSERT_EQ(::symlink((dir_ / "target.xls").c_str(), link.c_str()), 0);
  EXPECT_EQ(out.CreateNew(link), EEXIST);
  EXPECT_NE(::access((dir_ / "target.xls").c_str(), F_OK), 0);

  // The same object was refused twice above, so a failed CreateNew must leave it fit for another
  // try.
  ASSERT_EQ(out.CreateNew(dir_ / "new.xls"), 0);
  EXPECT_EQ(out.Write("abc"), 0);
  EXPECT_EQ(out.Size(), 3u);
  EXPECT_EQ(out.Close(), 0);
  EXPECT_EQ(ReadBytes(dir_ / "new.xls"), "abc");
}

TEST_F(FileOpsTest, RenameNoReplaceKeepsTheTarget) {
  const std::string from = WriteBytes(dir_ / "from", "new");
  const std::string to = WriteBytes(dir_ / "to", "old");
  EXPECT_EQ(RenameNoReplace(from, to), EEXIST);
  EXPECT_EQ(ReadBytes(from), "new");
  EXPECT_EQ(ReadBytes(to), "old");
  EXPECT_EQ(RenameNoReplace(from, dir_ / "free"), 0);
  EXPECT_EQ(ReadBytes(dir_ / "free"), "new");
}

TEST_F(FileOpsTest, CopyToNewFileLeavesNoPartialCopy) {
  // Larger than the copy buffer, so the copy takes several writes.
  std::string bytes(3 * (1 << 20) + 17, '\0');
  // Varied bytes, since a stretch wrongly left as zeros would go unnoticed in a zero-filled file.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131);
  const std::string source = WriteBytes(dir_ / "source.xls", bytes);
  const std::string copy = dir_ / "copy.xls";

  fault::Reset();
  ASSERT_EQ(CopyToNewFile(source, copy), 0);
  EXPECT_EQ(ReadBytes(copy), bytes);
  // Read after a clean copy, this is how many calls can fail; the loop below then fails each in
  // turn.
  const long steps = fault::CallCount();
  ASSERT_GE(steps, 5);  // create, writes, sync, close
  // The copy has to go first, or the passes below would stop at EEXIST rather than at the chosen
  // step.
  ASSERT_EQ(::unlink(copy.c_str()), 0);

  for (long step = 1; step <= steps; ++step) {
    SCOPED_TRACE(step);
    // No Reset comes between passes, so this relies on FailAtCall starting its count afresh.
    fault::FailAtCall(step, ENOSPC);
    EXPECT_EQ(CopyToNewFile(source, copy), ENOSPC);
    EXPECT_EQ(EntryNames(dir_.Path()), (std::vector<std::string>{"source.xls"}));
  }
  fault::Reset();

  const std::string existing = WriteBytes(dir_ / "existing.xls", "mine");
  // Cleaning up after a failed copy must not reach a file that the copy did not create.
  EXPECT_EQ(CopyToNewFile(source, existing), EEXIST);
  EXPECT_EQ(ReadBytes(existing), "mine");
  EXPECT_EQ(CopyToNewFile(dir_ / "missing.xls", copy), ENOENT);
}

}  // namespace
}  // namespace tessaly::platform
