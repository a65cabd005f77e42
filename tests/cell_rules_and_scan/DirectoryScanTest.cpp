#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "batch/DirectoryScan.h"
#include "tests/support/Bytes.h"
#include "tests/support/LongPath.h"
#include "tests/support/TempDir.h"

namespace tessaly::batch {
namespace {

namespace fs = std::filesystem;

TEST(MatchesFilePattern, Table) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"a.xls", "*.xls", true},
      {"A.XLS", "*.xls", true},
      {"a.xLs", "*.XLS", true},
      {".xls", "*.xls", true},
      {"b.xlsx", "*.xls", false},
      {"a.xls", "*.xlsx", false},
      {"b.xlsx", "*.xlsx", true},
      {"一月修改.xls.tmp", "*.xls", false},
      {"a.xls.xls", "*.xls", true},
      {"ab", "a?", true},
      {"a", "a?", false},
      {"中.xls", "?.xls", true},  // '?' takes a whole character
      {"中.xls", "??.xls", false},
      {"", "*", true},
      {"", "?", false},
      {"aXbXc", "*X*c", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
      {"Ä.xls", "ä.xls", false},  // only ASCII letters fold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.pattern);
    EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.matches);
  }
}

class DirectoryScanTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& relative) const { return dir_ / relative; }
  void MakeFile(const std::string& relative) const { testing::WriteBytes(dir_ / relative, "x"); }
  void MakeFolder(const std::string& relative) const { fs::create_directories(Path(relative)); }

  PathList Scan(const std::string& folder, const std::string& pattern = "*.xls") const {
    PathList paths;
    DirectoryScan(folder, pattern, paths, [] { return true; });
    return paths;
  }

  testing::TempDir dir_;
  const std::string root_ = dir_.Path();
};

TEST_F(DirectoryScanTest, OrderIsFilesFirstThenSubfoldersLastListedFirst) {
  for (const char* file :
       {"data/a.xls", "data/b.xls", "data/A/a1.xls", "data/A/A1/x.xls", "data/B/b1.xls"}) {
    MakeFile(file);
  }
  const std::string data = Path("data");
  const PathList expected = {data + "/a.xls", data + "/b.xls", data + "/B/b1.xls",
                             data + "/A/a1.xls", data + "/A/A1/x.xls"};
  EXPECT_EQ(Scan(data), expected);
  EXPECT_EQ(Scan(data + "/"), expected);  // no second '/'
}

TEST_F(DirectoryScanTest, WhatCountsAsAWorkbookFile) {
  for (const char* file : {"b.xls", "B.XLS", "a.xls", "中.xls", ".hidden.xls", "c.xlsx",
                           "old.xls/inner.xls", ".hidden/h.xls", "note.txt"}) {
    MakeFile(file);
  }
  ASSERT_EQ(::mkfifo(Path("fifo.xls").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("a.xls", Path("link.xls").c_str()), 0);
  ASSERT_EQ(::symlink("missing.xls", Path("dangling.xls").c_str()), 0);
  const std::string r = root_ + "/";
  ASSERT_EQ(::symlink("loop.xls", Path("loop.xls").c_str()), 0);
  // Byte-wise order within a folder; the folder old.xls is scanned, not collected. Every
  // other entry counts, so that the FIFO and the links that lead nowhere each get a line.
  EXPECT_EQ(Scan(root_),
            (PathList{r + ".hidden.xls", r + "B.XLS", r + "a.xls", r + "b.xls", r + "dangling.xls",
                      r + "fifo.xls", r + "link.xls", r + "loop.xls", r + "中.xls",
                      r + "old.xls/inner.xls", r + ".hidden/h.xls"}));
  EXPECT_EQ(Scan(root_, "*.xlsx"), (PathList{r + "c.xlsx"}));
}

// A pattern that reaches past the extension must not take a save cut off by a crash for
// a workbook.
TEST_F(DirectoryScanTest, TemporaryFilesOfASaveAreNeverCollected) {
  for (const char* file : {"a.xls", "a.xlsx", "a修改.xls.tmp", "b修改 (2).xlsx.tmp"})
    MakeFile(file);
  const std::string r = root_ + "/";
  EXPECT_EQ(Scan(root_, "*.xls*"), (PathList{r + "a.xls", r + "a.xlsx"}));
  EXPECT_EQ(Scan(root_, "*"), (PathList{r + "a.xls", r + "a.xlsx"}));
}

TEST_F(DirectoryScanTest, LinksToFoldersAreEnteredOnceAndOnlyInsideTheChosenFolder) {
  MakeFile("tree/top.xls");
  MakeFile("tree/sub/deep.xls");
  MakeFile("outside/out.xls");
  ASSERT_EQ(::symlink("..", Path("tree/sub/up").c_str()), 0);   // back to tree
  ASSERT_EQ(::symlink(".", Path("tree/sub/self").c_str()), 0);  // to itself
  ASSERT_EQ(::symlink(Path("tree/sub").c_str(), Path("tree/alias").c_str()), 0);
  ASSERT_EQ(::symlink(Path("outside").c_str(), Path("tree/ext").c_str()), 0);
  ASSERT_EQ(::symlink("../outside", Path("tree/sub/rel").c_str()), 0);
  ASSERT_EQ(::symlink("/", Path("tree/root").c_str()), 0);
  // A link named like the tree but beside it: a prefix of the path is not inside.
  MakeFile("tree2/near.xls");
  ASSERT_EQ(::symlink(Path("tree2").c_str(), Path("tree/near").c_str()), 0);
  const std::string t = Path("tree") + "/";
  const PathList inside = {t + "top.xls", t + "sub/deep.xls"};
  EXPECT_EQ(Scan(Path("tree")), inside);
  // Chosen through a link, the tree is still the folder its links are judged by.
  ASSERT_EQ(::symlink(Path("tree").c_str(), Path("chosen").c_str()), 0);
  const std::string c = Path("chosen") + "/";
  EXPECT_EQ(Scan(Path("chosen")), (PathList{c + "top.xls", c + "sub/deep.xls"}));
}

TEST_F(DirectoryScanTest, KeptOutFoldersAreNotEnteredUnlessChosen) {
  MakeFile("desk/a.xls");
  MakeFile("desk/备份文件夹/a.xls");
  MakeFile("desk/移出文件夹/a.xls");
  MakeFile("desk/other/b.xls");
  MakeFile("desk/other/inner/c.xls");
  // Known by identity: a link to a kept-out folder, or another way of writing its path,
  // does not lead the scan into it.
  ASSERT_EQ(::symlink(Path("desk/备份文件夹").c_str(), Path("desk/other/old").c_str()), 0);
  const std::vector<std::string> keptOut = {Path("desk/备份文件夹"), Path("desk/./移出文件夹/"),
                                            Path("desk/other/inner"), Path("missing")};
  PathList paths;
  DirectoryScan(Path("desk"), "*.xls", paths, {}, keptOut);
  EXPECT_EQ(paths, (PathList{Path("desk/a.xls"), Path("desk/other/b.xls")}));
  PathList chosen;
  DirectoryScan(Path("desk/备份文件夹"), "*.xls", chosen, {}, keptOut);
  EXPECT_EQ(chosen, (PathList{Path("desk/备份文件夹/a.xls")}));
}

TEST_F(DirectoryScanTest, MissingOrUnreadableFoldersAddNothing) {
  EXPECT_TRUE(Scan(Path("nowhere")).empty());
  MakeFile("plain.xls");
  EXPECT_TRUE(Scan(Path("plain.xls")).empty());  // a file given as the folder
  MakeFolder("empty");
  EXPECT_TRUE(Scan(Path("empty")).empty());
  EXPECT_TRUE(Scan("").empty());
}

TEST_F(DirectoryScanTest, FolderWithoutReadPermissionStandsAsItsFolderText) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  MakeFile("plain.xls");
  MakeFile("locked/inside.xls");
  MakeFile("open/seen.xls");
  ASSERT_EQ(::chmod(Path("locked").c_str(), 0), 0);
  const PathList paths = Scan(root_);
  EXPECT_EQ(paths, (PathList{Path("plain.xls"), Path("open/seen.xls"), Path("locked/")}));
  EXPECT_TRUE(IsUnlistedFolder(paths[2]));
  EXPECT_FALSE(IsUnlistedFolder(paths[0]));
}

TEST_F(DirectoryScanTest, FolderWhosePathIsTooLongStandsAsItsFolderText) {
  const std::string level = testing::MakeTooLongFolderChain(root_);
  ASSERT_FALSE(level.empty());
  const PathList paths = Scan(root_);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(IsUnlistedFolder(paths[0]));
  EXPECT_GT(paths[0].size(), static_cast<std::size_t>(PATH_MAX));
  EXPECT_EQ(paths[0].rfind(root_ + "/" + level + "/", 0), 0u);
}

TEST_F(DirectoryScanTest, EventsRunAfterEachFolderAndMayChangeTheScan) {
  for (const char* file : {"top.xls", "top.xlsx", "A/a.xls", "A/a.xlsx", "B/b.xls", "C/c.xls"}) {
    MakeFile(file);
  }
  // After the first folder, a handler switches the pattern and removes folder C, which
  // waits in the stack: the other folders are listed with the new pattern, C adds nothing.
  std::string pattern = "*.xls";
  int calls = 0;
  PathList paths;
  DirectoryScan(root_, pattern, paths, [&] {
    if (++calls == 1) {
      pattern = "*.xlsx";
      fs::remove_all(Path("C"));
    }
    return true;
  });
  EXPECT_EQ(paths, (PathList{Path("top.xls"), Path("A/a.xlsx")}));
  EXPECT_EQ(calls, 5);  // four folders taken from the stack, then once at the end
}

TEST_F(DirectoryScanTest, EventsThatSayStopEndTheScanWithWhatWasFound) {
  for (const char* file : {"top.xls", "A/a.xls", "B/b.xls"}) MakeFile(file);
  // Stopping after the n-th folder keeps the paths of the folders listed until then.
  const struct {
    int stopAt;
    PathList paths;
  } cases[] = {
      {1, {Path("top.xls")}},
      {2, {Path("top.xls"), Path("B/b.xls")}},
  };
  for (const auto& c : cases) {
    int calls = 0;
    PathList paths;
    EXPECT_FALSE(DirectoryScan(root_, "*.xls", paths, [&] { return ++calls < c.stopAt; }));
    EXPECT_EQ(paths, c.paths) << c.stopAt;
    EXPECT_EQ(calls, c.stopAt);
  }
  PathList all;
  EXPECT_TRUE(DirectoryScan(root_, "*.xls", all, [] { return true; }));
  EXPECT_EQ(all.size(), 3u);
}

}  // namespace
}  // namespace tessaly::batch
