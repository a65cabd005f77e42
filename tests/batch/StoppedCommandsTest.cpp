// A host that asks a command to stop: the command finishes what it has in hand, leaves
// the rest untouched, shows no closing message and says it was stopped.

#include <gtest/gtest.h>

#include "tests/support/BatchTestSupport.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::testing {
namespace {

using batch::CommandOutcome;

// Pending events are processed after each of the two folders, at the end of the scan,
// then after each workbook.
constexpr int kFirstFolderListed = 1;
constexpr int kFirstWorkbookDone = 4;

TEST(StoppedCommandsTest, EachCommandStopsWhereTheHostSaysSo) {
  TempDir root;
  const std::string a = root / "a.xls", b = root / "sub/b.xls";
  CopyFixture("january.xls", a);
  CopyFixture("february.xls", b);
  const FileSnapshot untouchedA = Snapshot(a), untouchedB = Snapshot(b);
  batch::CommandInputs run = ClearAddInputs(batch::ClearAddOp::Append, "!");
  run.fixedFolder = root.Path();
  batch::CommandInputs preview = run;
  preview.fixedFolder.clear();

  using Command = std::function<CommandOutcome(RecordingHost&, batch::PathList&)>;
  const Command start = [&](RecordingHost& host, batch::PathList& paths) {
    workbook::WorkbookSession session;
    return batch::StartCommand(run, paths, session, host, QuietEnvironment());
  };
  const Command preRead = [&](RecordingHost& host, batch::PathList& paths) {
    return batch::PreReadFolderFiles(preview, paths, host);
  };
  const Command previewValues = [&](RecordingHost& host, batch::PathList& paths) {
    paths = {a, b};
    host.fileListAnswer = a + "\r\n" + b + "\r\n";
    workbook::WorkbookSession session;
    return batch::PreviewCellValues(preview, paths, session, host);
  };
  const struct {
    const char* name;
    Command command;
    int stopAtEvent;
    std::vector<std::string> calls;  // without the events
    bool aChanged;
  } cases[] = {
      {"start, during the scan",
       start,
       kFirstFolderListed,
       {"ClearFileList", "ClearResultList"},
       false},
      {"pre-read, during the scan",
       preRead,
       kFirstFolderListed,
       {"ClearFileList", "ClearResultList", "AskForFolder"},
       false},
      {"preview, after the first value",
       previewValues,
       1,
       {"FileListText", "ClearResultList", "AppendToResultList(【 一月数据 】\r\n)"},
       false},
      // Last: it changes a.
      {"start, after the first workbook",
       start,
       kFirstWorkbookDone,
       {"ClearFileList", "ClearResultList", "AppendToFileList(" + a + "\r\n)",
        "AppendToResultList(【原始数据后添加】：!\r\n)"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    host.folderAnswer = root.Path();
    int events = 0;
    host.onPendingEvents = [&] { host.stopRequested = ++events >= c.stopAtEvent; };
    batch::PathList paths;
    EXPECT_EQ(c.command(host, paths), CommandOutcome::Stopped);
    EXPECT_EQ(events, c.stopAtEvent);
    EXPECT_EQ(host.CallsWithoutEvents(), c.calls);
    if (c.aChanged) {
      EXPECT_EQ(ReadBackCell(a, "A2"), "一月 数据!");
    } else {
      EXPECT_TRUE(Snapshot(a) == untouchedA);
    }
    EXPECT_TRUE(Snapshot(b) == untouchedB);
    EXPECT_TRUE(TemporaryFilesUnder(root.Path()).empty());
  }
}

}  // namespace
}  // namespace tessaly::testing
