/*
 * Tests the settings reader and writer on real files in temporary folders, comparing exact bytes
 * rather than parsed results. The read and write rules are tables of cases run through one loop
 * each. Later tests check that a refused or failed write leaves the old content in place, and that
 * a successful one keeps the file's mode and the link leading to it. The injected fault and the
 * umask are process-wide state, so the tests that change them put them back before going on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/FileOps.h"
#include "settings/SettingsFile.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace tessaly::settings {
namespace {

using tessaly::testing::EntryNames;
using tessaly::testing::ReadBytes;
using tessaly::testing::TempDir;
using tessaly::testing::WriteBytes;

TEST(SettingsFile, PathFollowsTheRunDirectoryWithoutSeparator) {
  // The name is appended to the run directory as plain text, so the file lands beside that folder
  // and not inside it; an empty directory leaves a bare relative name.
  EXPECT_EQ(SettingsFilePath("/opt/tessaly"), "/opt/tessaly配置.ini");
  EXPECT_EQ(SettingsFilePath(""), "配置.ini");
}

TEST(SettingsFile, ReadsTheProfileStringSemantics) {
  struct Case {
    const char* what;
    std::string content;
    std::string section;
    std::string key;
    std::string expected;
  };
  // A missing section, a missing key and an empty value all read as "", so a caller cannot tell
  // them apart. The last case stores 10300 bytes and gets back the first 10239, so the other 61
  // are dropped without an error.
  const Case cases[] = {
      {"CR LF", "[文本]\r\n07=1\r\n保存=1\r\n", "文本", "保存", "1"},
      {"LF, no final line end", "[文本]\n07=1", "文本", "07", "1"},
      {"names ignore ASCII case", "[Text]\nKey=v\n", "TEXT", "kEY", "v"},
      {"blanks trimmed", "  [ 文本 ]  \n\t07 =  1 \t\n", "文本", "07", "1"},
      {"quotes removed", "[文本]\n文件目录=\" /数据 \"\n", "文本", "文件目录", " /数据 "},
      {"value kept as written", "[文本]\n07=yes\n", "文本", "07", "yes"},
      {"'=' inside the value", "[文本]\nk=a=b\n", "文本", "k", "a=b"},
      {"empty value", "[文本]\n07=\n", "文本", "07", ""},
      {"key of another section", "[其他]\n07=1\n[文本]\n保存=1\n", "文本", "07", ""},
      {"key before any section", "07=1\n[文本]\n", "文本", "07", ""},
      {"missing section", "[其他]\n07=1\n", "文本", "07", ""},
      {"first section and key win", "[文本]\n07=1\n07=2\n[文本]\n07=3\n", "文本", "07", "1"},
      {"only the first section of a name is searched", "[文本]\na=1\n[文本]\n07=1\n", "文本", "07",
       ""},
      {"byte order mark", "\xEF\xBB\xBF[文本]\r\n07=1\r\n", "文本", "07", "1"},
      {"line without '='", "[文本]\n07\n", "文本", "07", ""},
      {"cut at 10239 bytes", "[文本]\nk=" + std::string(10300, 'x') + "\n", "文本", "k",
       std::string(10239, 'x')},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = WriteBytes(dir / "t.ini", c.content);
    EXPECT_EQ(ReadProfileString(file, c.section, c.key), c.expected);
  }
  // A file that does not exist reads like a missing key: an empty string, not a failure.
  EXPECT_EQ(ReadProfileString(dir / "missing.ini", "文本", "07"), "");
  EXPECT_EQ(ReadSetting(dir / "nowhere", kKeyXlsx), "");
}

TEST(SettingsFile, WriteSetsInPlaceAppendsAndKeepsOtherLines) {
  struct Case {
    const char* what;
    std::string before;
    std::string key;
    std::string value;
    std::string after;
  };
  // Only the line that is set may change. There the key keeps the file's spelling but loses the
  // blanks around it: " KEY = 1 " set through "key" to 2 becomes "KEY=2". The whole old value
  // goes, so "07 = 0 ; c" becomes "07=1" without its "; c". An appended line ends in CR LF where
  // the file's lines do and in LF where there is none to follow; a lone CR at the end is first
  // completed to CR LF.
  const Case cases[] = {
      {"in place, CR LF kept", "[文本]\r\n07=0\r\n保存=1\r\n", "07", "1",
       "[文本]\r\n07=1\r\n保存=1\r\n"},
      {"in place, other spelling of the key", "[文本]\n KEY = 1 \n", "key", "2", "[文本]\nKEY=2\n"},
      {"appended after the section's last line", "[文本]\n07=1\n\n[其他]\nx=y\n", "保存", "1",
       "[文本]\n07=1\n保存=1\n\n[其他]\nx=y\n"},
      {"appended to an empty section at the end", "[文本]", "07", "1", "[文本]\n07=1\n"},
      {"section appended", "; note\n[其他]\nx=y", "07", "1", "; note\n[其他]\nx=y\n[文本]\n07=1\n"},
      {"section appended, CR LF", "[其他]\r\nx=y\r\n", "07", "0",
       "[其他]\r\nx=y\r\n[文本]\r\n07=0\r\n"},
      {"blanks kept by quotes", "", "文件目录", " /a b ", "[文本]\n文件目录=\" /a b \"\n"},
      {"lone CR closing the last line", "[文本]\r", "07", "1", "[文本]\r\n07=1\n"},
      {"lone CR after another section", "[其他]\r", "07", "1", "[其他]\r\n[文本]\n07=1\n"},
      {"byte order mark kept", "\xEF\xBB\xBF[文本]\n07=0\n", "07", "1",
       "\xEF\xBB\xBF[文本]\n07=1\n"},
      {"in place on a last line without line end", "[文本]\n07=0", "07", "1", "[文本]\n07=1"},
      {"the first of duplicate keys", "[文本]\n07=0\n07=5\n", "07", "1", "[文本]\n07=1\n07=5\n"},
      {"appended to the first section of the name", "[文本]\na=b\n[其他]\n[文本]\nc=d\n", "07", "1",
       "[文本]\na=b\n07=1\n[其他]\n[文本]\nc=d\n"},
      {"odd lines kept byte for byte",
       "; 注释\r\n[文本]\r\n  x = y \t\r\n\r\n杂\rk\r\n07 = 0 ; c\r\n[其他]\r\n", "07", "1",
       "; 注释\r\n[文本]\r\n  x = y \t\r\n\r\n杂\rk\r\n07=1\r\n[其他]\r\n"},
      {"very long line kept", "[文本]\nk=" + std::string(20000, 'v') + "\n", "07", "1",
       "[文本]\nk=" + std::string(20000, 'v') + "\n07=1\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = WriteBytes(dir / "t.ini", c.before);
    EXPECT_TRUE(WriteProfileString(file, "文本", c.key, c.value));
    EXPECT_EQ(ReadBytes(file), c.after);
    // Reading back shows that both sides agree on quoting: " /a b " is stored in quotes and
    // returns with its outer blanks.
    EXPECT_EQ(ReadProfileString(file, "文本", c.key), c.value);
  }
}

TEST(SettingsFile, WrittenReReadAndEditedInPlace) {
  TempDir dir;
  const std::string run = dir / "tessaly";  // the settings file sits beside this folder
  EXPECT_TRUE(WriteSetting(run, kKeyXlsx, "1"));
  EXPECT_TRUE(WriteSetting(run, kKeyFixedFolderOn, "1"));
  EXPECT_TRUE(WriteSetting(run, kKeyFixedFolder, "/home/用户/数据"));
  // The first three writes create the file and append the keys in call order; these two replace
  // values in place, so the order of lines stays as it was.
  EXPECT_TRUE(WriteSetting(run, kKeyXlsx, "0"));
  EXPECT_TRUE(WriteSetting(run, kKeyFixedFolderOn, "0"));
  EXPECT_EQ(ReadBytes(dir / "tessaly配置.ini"), "[文本]\n07=0\n保存=0\n文件目录=/home/用户/数据\n");
  EXPECT_EQ(ReadSetting(run, kKeyXlsx), "0");
  EXPECT_EQ(ReadSetting(run, kKeyFixedFolder), "/home/用户/数据");
  // The one entry shows that no temporary file is left and that the run folder itself is not
  // created.
  EXPECT_EQ(EntryNames(dir.Path()), (std::vector<std::string>{"tessaly配置.ini"}));
}

TEST(SettingsFile, RefusedWritesChangeNothing) {
  TempDir dir;
  const std::string before = "[文本]\n07=1\n";
  const std::string file = WriteBytes(dir / "t.ini", before);
  struct Case {
    const char* what;
    std::string section;
    std::string key;
    std::string value;
  };
  // Each of these would break the line format if written: "/a\nb=c" would add a second line that
  // reads as key b, and "[x]" would read back as a section header. The NUL case passes its length
  // of 4 because the string would otherwise end at the NUL.
  const Case cases[] = {
      {"line break in the value", "文本", "文件目录", "/a\nb=c"},
      {"carriage return in the value", "文本", "文件目录", "/a\r"},
      {"NUL in the value", "文本", "文件目录", std::string("/a\0b", 4)},
      {"empty key", "文本", "", "1"},
      {"'=' in the key", "文本", "a=b", "1"},
      {"key that reads as a section", "文本", "[x]", "1"},
      {"']' in the section", "文]本", "07", "1"},
      {"empty section", "", "07", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(WriteProfileString(file, c.section, c.key, c.value));
    EXPECT_EQ(ReadBytes(file), before);
  }
}

TEST(SettingsFile, FailedOrImpossibleWritesLeaveTheFileWhole) {
  TempDir dir;
  const std::string file = WriteBytes(dir / "t.ini", "[文本]\n07=1\n");
  platform::fault::FailAtCall(2, ENOSPC);  // the write of the temporary file
  EXPECT_FALSE(WriteProfileString(file, "文本", "07", "0"));
  // Cleared here so that the refusals further down come from the paths themselves and not from the
  // injected fault.
  platform::fault::Reset();
  EXPECT_EQ(ReadBytes(file), "[文本]\n07=1\n");
  EXPECT_EQ(EntryNames(dir.Path()), (std::vector<std::string>{"t.ini"}));

  // Something that is no regular file at the path is neither read nor replaced.
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0644), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
  // look at the file type first could hang here.
  EXPECT_EQ(ReadProfileString(dir / "fifo.ini", "文本", "07"), "");
  EXPECT_FALSE(WriteProfileString(dir / "fifo.ini", "文本", "07", "1"));
  ASSERT_EQ(::mkdir((dir / "folder.ini").c_str(), 0755), 0);
  EXPECT_FALSE(WriteProfileString(dir / "folder.ini", "文本", "07", "1"));
  EXPECT_FALSE(WriteProfileString(dir / "no/such/folder.ini", "文本", "07", "1"));
}

// Renaming over a file needs write permission on its folder, not on the file, so replacing this
// 0444 file would succeed; the writer has to respect the file's own mode.
TEST(SettingsFile, ReadOnlyFileIsNotRewritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  TempDir dir;
  const std::string file = WriteBytes(dir / "t.ini", "[文本]\n07=0\n");
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  EXPECT_FALSE(WriteProfileString(file, "文本", "07", "1"));
  EXPECT_EQ(ReadBytes(file), "[文本]\n07=0\n");
}

TEST(SettingsFile, KeepsPermissionsAndLinks) {
  TempDir dir;
  const std::string target = WriteBytes(dir / "real.ini", "[文本]\n07=0\n");
  // Bits that the umask would take away from a new file survive the rewrite too.
  ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
  const std::string link = dir / "link.ini";
  ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
  // With this umask a new file asked for as 0664 would get 0644, so the group write bit survives
  // only if the mode is set explicitly. The check after it is a non-fatal EXPECT, so the old umask
  // is restored even when the write fails.
  const mode_t umaskBefore = ::umask(022);
  EXPECT_TRUE(WriteProfileString(link, "文本", "07", "1"));
  ::umask(umaskBefore);
  struct stat info {};
  // lstat looks at the link itself: a rename onto the link's path would have left a regular file
  // there and the target with its old content.
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0664u);
  EXPECT_EQ(ReadBytes(target), "[文本]\n07=1\n");
}

}  // namespace
}  // namespace tessaly::settings
