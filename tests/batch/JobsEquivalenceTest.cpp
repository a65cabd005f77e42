// A run that treats several workbooks at once shows its host exactly what a run of one at
// a time shows, gives the same names in the desktop folders, and leaves the same files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/BatchTestSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/TreeSnapshot.h"

namespace tessaly::testing {
namespace {

// A scanned folder and a home whose desktop folders already hold some of the names,
// with a workbook of every outcome: changed (names that clash with each other and with
// the desktop folders), a link to one of them, not a workbook, a cell that cannot be
// written, held open by another program, and a backup that cannot be made.
void MakeTree(const std::string& root) {
  const std::string scan = root + "/scan/";
  for (const char* folder : {"", "a/", "b/", "c/d/"}) {
    CopyFixture("january.xls", scan + folder + "一月.xls");
    CopyFixture("february.xls", scan + folder + "二月.xls");
  }
  // Neighbours in scan order of one name and different contents, some slower to treat
  // than others: workers finish them out of order.
  const char* kinds[] = {"january.xls", "february.xls", "../xls/xlwt_bigsst.xls"};
  for (int i = 0; i < 24; ++i)
    CopyFixture(kinds[i % 3], scan + "多/" + std::to_string(10 + i) + "/一月.xls");
  ::symlink("一月.xls", (scan + "link.xls").c_str());
  WriteBytes(scan + "坏.xls", "not a workbook at all");
  CopyFixture("../xls/chart_first.xls", scan + "图表.xls");
  CopyFixture("january.xls", scan + "锁.xls");
  WriteBytes(scan + ".~lock.锁.xls#", "LibreOffice holds it");
  // Its backup's temporary name is longer than a file name may be.
  CopyFixture("february.xls", scan + std::string(246, 'x') + ".xls");
  const std::string desktop = root + "/home/Desktop/";
  WriteBytes(desktop + "备份文件夹/一月.xls", "an older backup");
  WriteBytes(desktop + "移出文件夹/一月.xls", "moved out before");
  WriteBytes(desktop + "移出文件夹/一月 (2).xls", "moved out before too");
}

struct Outcome {
  std::vector<std::string> calls;
  std::vector<std::string> reports;
  TreeSnapshot tree;
};

std::string WithoutRoot(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find(root)) != std::string::npos;)
    text.replace(at, root.size(), "ROOT");
  return text;
}

Outcome RunWithJobs(std::size_t jobs) {
  TempDir root;
  MakeTree(root.Path());
  const HomeOverride home(root / "home");
  RecordingHost host;
  batch::CommandInputs inputs = ClearAddInputs(batch::ClearAddOp::Append, "（已核）");
  inputs.backup = true;
  inputs.moveOut = true;
  inputs.fixedFolder = root / "scan";
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.jobs = jobs;
  workbook::WorkbookSession session;
  batch::PathList paths;
  EXPECT_EQ(batch::StartCommand(inputs, paths, session, host, environment),
            batch::CommandOutcome::Completed);
  Outcome outcome;
  for (const std::string& call : host.calls)
    outcome.calls.push_back(WithoutRoot(call, root.Path()));
  for (const batch::WorkbookReport& r : host.reports) {
    outcome.reports.push_back(WithoutRoot(r.path + "|" + r.line + "|" + (r.changed ? "1" : "0") +
                                              "|" + r.oldValue + "|" + r.newValue + "|" +
                                              r.failure + "|" + r.reason,
                                          root.Path()));
  }
  // New files get new times; everything else about them must be the same.
  for (auto& [path, entry] : TakeSnapshot(root.Path())) {
    entry.mtimeNs = 0;
    outcome.tree[WithoutRoot(path, root.Path())] = entry;
  }
  return outcome;
}

TEST(JobsEquivalence, EightJobsShowAndLeaveExactlyWhatOneJobDoes) {
  const Outcome one = RunWithJobs(1);
  // The tree holds every kind of line, so the comparison covers them all.
  for (const char* line :
       {"【原始数据后添加】", "【同一文件已处理】", "【无法打开】", "【无法写入单元未修改】",
        "【文件被占用未修改】", "【备份失败未修改】"}) {
    EXPECT_TRUE(std::any_of(one.reports.begin(), one.reports.end(), [line](const std::string& r) {
      return r.find(line) != std::string::npos;
    })) << line;
  }
  ASSERT_TRUE(one.tree.count("ROOT/home/Desktop/移出文件夹/一月 (25).xls"));
  ASSERT_TRUE(one.tree.count("ROOT/home/Desktop/备份文件夹/一月 (25).xls"));
  for (int round = 0; round < 3; ++round) {
    const Outcome eight = RunWithJobs(8);
    EXPECT_EQ(eight.calls, one.calls);
    EXPECT_EQ(eight.reports, one.reports);
    EXPECT_EQ(ChangedEntries(one.tree, eight.tree), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tessaly::testing
