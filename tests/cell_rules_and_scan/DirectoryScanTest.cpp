#include "batch/DirectoryScan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/Bytes.h"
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
  for (const char* file : {"data/a.xls", "data/b.xls", "data/A/a1.xls", "data/A/A1/x.xls",
                           "data/B/b1.xls"}) {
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
            (PathList{r + ".hidden.xls", r + "B.XLS", r + "a.xls", r + "b.xls",
                      r + "dangling.xls", r + "fifo.xls", r + "link.xls", r + "loop.xls",
                      r + "中.xls", r + "old.xls/inner.xls", r + ".hidden/h.xls"}));
  EXPECT_EQ(Scan(root_, "*.xlsx"), (PathList{r + "c.xlsx"}));
}

TEST_F(DirectoryScanTest, LinksToFoldersAreEnteredOnce) {
  MakeFile("tree/top.xls");
  MakeFile("tree/sub/deep.xls");
  MakeFile("outside/out.xls");
  ASSERT_EQ(::symlink("..", Path("tree/sub/up").c_str()), 0);      // back to tree
  ASSERT_EQ(::symlink(".", Path("tree/sub/self").c_str()), 0);     // to itself
  ASSERT_EQ(::symlink(Path("outside").c_str(), Path("tree/ext").c_str()), 0);
  const std::string t = Path("tree") + "/";
  EXPECT_EQ(Scan(Path("tree")), (PathList{t + "top.xls", t + "sub/deep.xls", t + "ext/out.xls"}));
}

TEST_F(DirectoryScanTest, MissingOrUnreadableFoldersAddNothing) {
  EXPECT_TRUE(Scan(Path("nowhere")).empty());
  MakeFile("plain.xls");
  EXPECT_TRUE(Scan(Path("plain.xls")).empty());  // a file given as the folder
  MakeFolder("empty");
  EXPECT_TRUE(Scan(Path("empty")).empty());
  EXPECT_TRUE(Scan("").empty());
}

TEST_F(DirectoryScanTest, FolderWithoutReadPermissionAddsNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  MakeFile("plain.xls");
  MakeFile("locked/inside.xls");
  MakeFile("open/seen.xls");
  ASSERT_EQ(::chmod(Path("locked").c_str(), 0), 0);
  EXPECT_EQ(Scan(root_), (PathList{Path("plain.xls"), Path("open/seen.xls")}));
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
