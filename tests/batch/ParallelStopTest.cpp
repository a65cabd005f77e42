// A run of several workbooks at once that is asked to stop: the workbooks in hand are
// finished and get their lines, the rest stay untouched, nothing is renamed into place
// before it was synced, and each folder is synced after the last rename into it.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/FileOps.h"
#include "tests/support/BatchTestSupport.h"

namespace tessaly::testing {
namespace {

// The call's path, or the part before " -> " for a rename.
std::string FromPath(const std::string& call) {
  const std::string path = call.substr(call.find(' ') + 1);
  return path.substr(0, path.find(" -> "));
}

TEST(ParallelStop, FinishesTheWorkbooksInHandRenamesOnlySyncedFilesAndSyncsTheFolders) {
  TempDir root;
  std::vector<std::string> workbooks;
  for (int f = 0; f < 3; ++f) {
    for (int k = 0; k < 20; ++k) {
      workbooks.push_back(root /
                          ("f" + std::to_string(f) + "/" + std::to_string(100 + k) + ".xls"));
      CopyFixture("january.xls", workbooks.back());
    }
  }
  std::map<std::string, FileSnapshot> before;
  for (const std::string& path : workbooks) before[path] = Snapshot(path);
  RecordingHost host;
  host.onPendingEvents = [&] { host.stopRequested = host.resultList.size() >= 2; };
  batch::CommandInputs inputs = ClearAddInputs(batch::ClearAddOp::Append, "!");
  inputs.fixedFolder = root.Path();
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.jobs = 4;
  workbook::WorkbookSession session;
  batch::PathList paths;
  platform::fault::Reset();
  platform::fault::RecordCalls(true);
  EXPECT_EQ(batch::StartCommand(inputs, paths, session, host, environment),
            batch::CommandOutcome::Stopped);
  const std::vector<std::string> calls = platform::fault::RecordedCalls();
  platform::fault::RecordCalls(false);

  // More than the two asked for were in hand; each has its line and its change; the
  // others were not touched.
  const std::size_t lines = host.resultList.size();
  EXPECT_GT(lines, 2u);
  EXPECT_LT(lines, workbooks.size());
  ASSERT_EQ(host.fileList.size(), lines);
  std::set<std::string> listed;
  for (std::size_t i = 0; i < lines; ++i) {
    EXPECT_EQ(host.resultList[i], "【原始数据后添加】：!\r\n");
    listed.insert(host.fileList[i].substr(0, host.fileList[i].size() - 2));
  }
  for (const std::string& path : workbooks) {
    if (listed.count(path)) {
      EXPECT_EQ(ReadBackCell(path, "A2"), "一月 数据!") << path;
    } else {
      EXPECT_TRUE(Snapshot(path) == before[path]) << path;
    }
  }
  EXPECT_TRUE(TemporaryFilesUnder(root.Path()).empty());
  std::map<std::string, bool> synced;
  std::map<std::string, std::ptrdiff_t> lastRenameInto;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("Sync ", 0) == 0) synced[FromPath(calls[i])] = true;
    if (calls[i].rfind("RenameReplacing ", 0) == 0) {
      EXPECT_TRUE(synced[FromPath(calls[i])]) << calls[i];
      const std::string from = FromPath(calls[i]);
      lastRenameInto[from.substr(0, from.rfind('/') + 1)] = static_cast<std::ptrdiff_t>(i);
    }
  }
  // Every folder a workbook was changed in, after the last rename into it.
  for (const std::string& path : listed) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    std::ptrdiff_t lastSync = -1;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i] == "SyncDirectory " + folder) lastSync = static_cast<std::ptrdiff_t>(i);
    }
    ASSERT_TRUE(lastRenameInto.count(folder)) << folder;
    EXPECT_GT(lastSync, lastRenameInto[folder]) << folder;
  }
}

}  // namespace
}  // namespace tessaly::testing
