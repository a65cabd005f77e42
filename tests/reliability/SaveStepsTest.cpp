// The steps by which the program puts a new file in place (the settings file, a changed
// workbook, a backup): the same steps for each, and nobody's other file touched when a
// user who may write the folder swaps a link in at the temporary file's name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileOps.h"
#include "settings/SettingsFile.h"
#include "tests/support/BatchRun.h"
#include "tests/support/TreeSnapshot.h"

namespace tessaly::testing {
namespace {

// The settings file's rewrite, a workbook's save, and a workbook's save with its backup,
// each run in a fresh folder.
struct SaveCase {
  const char* name;
  // What the temporary file's path holds, to tell its calls from the others.
  std::string temporaryMark;
  std::function<void(const TempDir& root)> run;
};

const std::string kSettingsBefore = "[文本]\r\n07=0\r\n";

void PutWorkbook(const TempDir& root, mode_t mode) {
  const std::string path = root / "tree/一月.xls";
  WriteBytes(path, BadFixture("intact.xls"));
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  // Run as root, the new file is given away to the workbook's owner too.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), 4321, 4321), 0);
  }
}

BatchOptions InTree(const TempDir& root, bool backup) {
  BatchOptions options;
  options.folder = root / "tree";
  options.backup = backup;
  options.backupFolder = root / "backup";
  options.moveOutFolder = root / "moved";
  return options;
}

std::vector<SaveCase> Cases() {
  return {
      {"settings file", "配置.ini.tmp",
       [](const TempDir& root) {
         WriteBytes(root / "配置.ini", kSettingsBefore);
         ASSERT_EQ(::chmod((root / "配置.ini").c_str(), 0664), 0);
         settings::WriteProfileString(root / "配置.ini", "文本", "07", "1");
       }},
      {"workbook save", "tree/一月修改.xls.tmp",
       [](const TempDir& root) {
         PutWorkbook(root, 0664);
         RunFindReplace(InTree(root, false));
       }},
      {"backup", "backup/一月修改.xls.tmp",
       [](const TempDir& root) {
         PutWorkbook(root, 0664);
         RunFindReplace(InTree(root, true));
       }},
  };
}

// The calls a step made on its temporary file, each as its operation's name only (runs
// of writes as one), so that the steps of different files compare.
std::vector<std::string> StepsOn(const std::string& temporaryMark) {
  std::vector<std::string> steps;
  for (const std::string& call : platform::fault::RecordedCalls()) {
    if (call.find(temporaryMark) == std::string::npos) continue;
    const std::string operation = call.substr(0, call.find(' '));
    if (steps.empty() || steps.back() != operation || operation != "Write") {
      steps.push_back(operation);
    }
  }
  return steps;
}

TEST(SaveSteps, SettingsFileAndWorkbookArePutInPlaceByTheSameSteps) {
  std::vector<std::vector<std::string>> stepsOf;
  for (const SaveCase& c : Cases()) {
    TempDir root;
    platform::fault::RecordCalls(true);
    c.run(root);
    stepsOf.push_back(StepsOn(c.temporaryMark));
    platform::fault::RecordCalls(false);
  }
  // The first steps differ in who creates the file (an engine writes the workbook, a copy
  // the backup); from the mode on, every file goes the same way.
  const auto fromMode = [](const std::vector<std::string>& steps) {
    auto at = std::find(steps.begin(), steps.end(), "SetPermissions");
    return std::vector<std::string>(at, steps.end());
  };
  const std::vector<std::string> expected = {"SetPermissions", "Sync", "Close", "LinkStatus",
                                             "RenameReplacing"};
  EXPECT_EQ(fromMode(stepsOf[0]), expected) << "settings file";
  EXPECT_EQ(fromMode(stepsOf[1]), expected) << "workbook save";
  // A backup also keeps its source's times, and is renamed to a free name, never over
  // anything.
  std::vector<std::string> backup = expected;
  backup.insert(backup.begin() + 1, "SetTimes");
  backup.back() = "RenameNoReplace";
  EXPECT_EQ(fromMode(stepsOf[2]), backup) << "backup";
}

TEST(SaveSteps, ALinkSwappedInAtTheTemporaryNameGivesItsTargetNothing) {
  for (const SaveCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir root;
    // Somebody's private file, which the link swapped in leads to.
    const std::string victim = root / "victim";
    WriteBytes(victim, "private");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(::stat(victim.c_str(), &before), 0);
    bool swapped = false;
    // Just before the new file's owner or mode is set, its name becomes a link.
    platform::fault::BeforeEachCall([&](const std::string& operation, const std::string& path) {
      if (swapped || path.find(c.temporaryMark) == std::string::npos) return;
      if (operation != "SetOwner" && operation != "SetPermissions") return;
      swapped = ::unlink(path.c_str()) == 0 && ::symlink(victim.c_str(), path.c_str()) == 0;
    });
    c.run(root);
    platform::fault::Reset();
    ASSERT_TRUE(swapped);

    struct stat after {};
    ASSERT_EQ(::stat(victim.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(ReadBytes(victim), "private");
    // Nor does the link take the place of the file it was to replace.
    for (const std::string kept : {"配置.ini", "tree/一月.xls"}) {
      EXPECT_FALSE(std::filesystem::is_symlink(root / kept)) << kept;
    }
  }
}

}  // namespace
}  // namespace tessaly::testing
