/*
 * Checks that a file's content is replaced as a whole or not at all, and that reading accepts
 * regular files only. The replacement is first run cleanly to count its steps, then repeated with
 * a failure at each of them. The fault state is shared with the code under test, so it is reset
 * before the checks and before the file is put back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/FileOps.h"
#include "platform/ReadFile.h"
#include "platform/ReplaceFile.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace tessaly::platform {
namespace {

using tessaly::testing::EntryNames;
using tessaly::testing::ReadBytes;
using tessaly::testing::TempDir;
using tessaly::testing::WriteBytes;

TEST(ReplaceFile, AFailureAtAnyStepLeavesTheOldContentWhole) {
  TempDir dir;
  const std::string path = WriteBytes(dir / "配置.ini", "old");
  fault::Reset();
  ASSERT_EQ(ReplaceFileContents(path, "new", 0644), 0);
  const long steps = fault::CallCount();
  // Puts the old content back, so that the first pass below starts from "old".
  ASSERT_EQ(ReplaceFileContents(path, "old", 0644), 0);

  for (long step = 1; step <= steps; ++step) {
    SCOPED_TRACE(step);
    fault::FailAtCall(step, EIO);
    const int error = ReplaceFileContents(path, "new", 0644);
    // Disarmed before the checks, so that a pending failure cannot disturb the restoring write at
    // the end of the pass.
    fault::Reset();
    // Either the new content is in place (the step that failed came after the rename)
    // or the old one is untouched; no temporary file is left behind.
    EXPECT_EQ(ReadBytes(path), error == 0 ? "new" : "old");
    EXPECT_EQ(EntryNames(dir.Path()), (std::vector<std::string>{"配置.ini"}));
    ASSERT_EQ(ReplaceFileContents(path, "old", 0644), 0);
  }
}

TEST(ReplaceFile, LeavesAStaleTemporaryAloneAndSetsTheMode) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  // The name carries this process's own id, as a leftover from an earlier process with the same id
  // would.
  const auto stale =
      WriteBytes(dir / ("a.ini.tmp" + std::to_string(::getpid())), "left by a crash");
  ASSERT_EQ(ReplaceFileContents(path, "content", 0600), 0);
  EXPECT_EQ(ReadBytes(path), "content");
  EXPECT_EQ(ReadBytes(stale), "left by a crash");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ReadRegularFile, RefusesWhatIsNoRegularFile) {
  TempDir dir;
  WriteBytes(dir / "file", "bytes");
  // A plain blocking open of a FIFO for reading waits until a writer comes, and here none ever
  // does.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);  // must not block
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
  EXPECT_EQ(ReadRegularFile(dir / "file", 100).bytes, "bytes");
  // The file holds 5 bytes, so a limit of 4 gives an error rather than the first 4 bytes.
  EXPECT_EQ(ReadRegularFile(dir / "file", 4).error, EFBIG);
  EXPECT_EQ(ReadRegularFile(dir / "missing", 100).error, ENOENT);
  EXPECT_EQ(ReadRegularFile(dir / "fifo", 100).error, EINVAL);
  EXPECT_EQ(ReadRegularFile(dir / "folder", 100).error, EISDIR);
}

}  // namespace
}  // namespace tessaly::platform
