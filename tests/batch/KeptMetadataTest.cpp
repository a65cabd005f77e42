// What a changed workbook, its backup and a moved-out copy keep of the file they come
// from: mode, owner and group, extended attributes and ACL, and (copies) the times.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/BatchTestSupport.h"

namespace tessaly::testing {
namespace {

// The raw value of an extended attribute; nullopt when the file has none of that name.
std::optional<std::string> Attribute(const std::string& path, const char* name) {
  const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
  if (size < 0) return std::nullopt;
  std::string value(static_cast<std::size_t>(size), '\0');
  if (::getxattr(path.c_str(), name, value.data(), value.size()) != size) return std::nullopt;
  return value;
}

struct Metadata {
  mode_t mode = 0;
  uid_t user = 0;
  gid_t group = 0;
  timespec modified{};
  std::optional<std::string> acl;
  std::optional<std::string> note;
};

Metadata MetadataOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_mode & 07777,
          st.st_uid,
          st.st_gid,
          st.st_mtim,
          Attribute(path, "system.posix_acl_access"),
          Attribute(path, "user.note")};
}

// A workbook with an ACL that lets `nobody` write (its mask shows as the group bits), a
// user attribute, an old modification time and, as root, an owner of its own. False when
// this file system or machine cannot carry them.
bool DressUp(const std::string& path) {
  if (::chmod(path.c_str(), 0640) != 0) return false;
  const std::string command = "setfacl -m u:nobody:rw '" + path + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  if (::setxattr(path.c_str(), "user.note", "报表", 6, 0) != 0) return false;
  const timespec times[2] = {{1234567890, 123456789}, {1234567890, 987654321}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return false;
  return ::geteuid() != 0 || ::chown(path.c_str(), 4321, 4322) == 0;
}

void ExpectKept(const Metadata& from, const std::string& path, bool times) {
  SCOPED_TRACE(path);
  const Metadata now = MetadataOf(path);
  EXPECT_EQ(now.mode, from.mode);
  EXPECT_EQ(now.user, from.user);
  EXPECT_EQ(now.group, from.group);
  ASSERT_TRUE(from.acl.has_value());
  EXPECT_EQ(now.acl, from.acl);
  EXPECT_EQ(now.note, from.note);
  if (times) {
    EXPECT_EQ(now.modified.tv_sec, from.modified.tv_sec);
    EXPECT_EQ(now.modified.tv_nsec, from.modified.tv_nsec);
  }
}

TEST(KeptMetadataTest, TheSavedWorkbookKeepsItsAttributesAclAndMode) {
  TempDir scan;
  CopyFixture("january.xls", scan / "a.xls");
  if (!DressUp(scan / "a.xls")) GTEST_SKIP() << "no ACLs or user attributes here (setfacl: acl)";
  const Metadata before = MetadataOf(scan / "a.xls");
  ASSERT_EQ(before.mode, 0660u) << "the ACL's mask shows as the group bits";
  const RunResult run = RunStartCommand(FindReplaceInputs("一月", "1月"), scan.Path());
  ASSERT_EQ(run.lines, std::vector<std::string>{"【发现替换】 \r\n"});
  ExpectKept(before, scan / "a.xls", false);
}

TEST(KeptMetadataTest, BackupsAndMovedOutCopiesKeepTheFileAsItWas) {
  TempDir dir;
  // Reached through a link, the workbook is moved out by copy, on one file system.
  CopyFixture("january.xls", dir / "real/a.xls");
  fs::create_directories(dir / "scan");
  ASSERT_EQ(::symlink((dir / "real/a.xls").c_str(), (dir / "scan/a.xls").c_str()), 0);
  if (!DressUp(dir / "real/a.xls"))
    GTEST_SKIP() << "no ACLs or user attributes here (setfacl: acl)";
  const Metadata before = MetadataOf(dir / "real/a.xls");
  batch::CommandInputs inputs = FindReplaceInputs("一月", "1月");
  inputs.backup = inputs.moveOut = true;
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.backupFolder = dir / "backup";
  environment.moveOutFolder = dir / "out";
  const RunResult run = RunStartCommand(inputs, dir / "scan", environment);
  ASSERT_EQ(run.lines, std::vector<std::string>{"【发现替换】  备份原件  移出改件 a.xls\r\n"});
  ExpectKept(before, dir / "backup/a.xls", true);
  // The moved-out copy is of the changed workbook, which stays where the link led.
  ExpectKept(MetadataOf(dir / "real/a.xls"), dir / "out/a.xls", true);
  ExpectKept(before, dir / "real/a.xls", false);
}

}  // namespace
}  // namespace tessaly::testing
