// The pre-read of a folder's files and the preview of the cell values.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/BatchTestSupport.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::testing {
namespace {

batch::CommandInputs PreviewInputs(const std::string& position, const std::string& pattern) {
  batch::CommandInputs inputs = FindReplaceInputs("x", "y");
  inputs.position = position;
  inputs.filePattern = pattern;
  // Set so that a command which took this folder instead of the one answered in the dialog would
  // list the wrong files.
  inputs.fixedFolder = "/a/fixed/folder/that/is/not/used";
  return inputs;
}

TEST(PreReadFolderFilesTest, ACancelledDialogLeavesBothListsAndPathListEmpty) {
  RecordingHost host;
  // Filled beforehand, so that the final check proves the command empties the list and not merely
  // that it adds nothing.
  batch::PathList paths = {"/from/an/earlier/run.xls"};
  EXPECT_EQ(batch::PreReadFolderFiles(PreviewInputs("A2", "*.xls"), paths, host),
            batch::CommandOutcome::Cancelled);
  // The lists are cleared before the dialog is asked, so a cancelled dialog leaves them empty. The
  // comparison is exact: the preview button is not enabled here.
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"ClearFileList", "ClearResultList", "AskForFolder"}));
  EXPECT_TRUE(paths.empty());
}

TEST(PreReadFolderFilesTest, ListsEveryPathAndEnablesThePreviewEvenWhenNothingWasFound) {
  TempDir root;
  CopyFixture("january.xls", root / "a.xls");
  CopyFixture("february.xls", root / "sub/b.xls");
  // Must stay out of every list, since the pattern *.xls has to match the whole extension.
  CopyFixture("january.xlsx", root / "c.xlsx");
  // The first case needs the search to go into subfolders. The last names a folder that was not
  // created, which still counts as a completed run with an empty list.
  const struct {
    std::string folder;
    std::vector<std::string> listed;
  } cases[] = {
      {root.Path(), {root / "a.xls", root / "sub/b.xls"}},
      {root / "sub", {root / "sub/b.xls"}},
      {root / "nothing-here", {}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    host.folderAnswer = c.folder;
    batch::PathList paths;
    EXPECT_EQ(batch::PreReadFolderFiles(PreviewInputs("A2", "*.xls"), paths, host),
              batch::CommandOutcome::Completed);
    std::vector<std::string> expected = {"ClearFileList", "ClearResultList", "AskForFolder"};
    for (const std::string& path : c.listed)
      expected.push_back("AppendToFileList(" + path + "\r\n)");
    // Expected last, after the paths are listed, and also when there are none.
    expected.push_back("EnablePreviewButton");
    EXPECT_EQ(host.CallsWithoutEvents(), expected) << c.folder;
    EXPECT_EQ(paths, c.listed);
  }
}

// Each case stops at a different check, and the exact call list shows that nothing later ran: a
// missing position leaves the old results uncleared, while a failed engine start comes after they
// were cleared.
TEST(PreviewCellValuesTest, ChecksTheListTextThenThePosition) {
  const std::string kEmptyList = "ShowMessage(预读目录文件为空！, 提示, Stop)";
  const struct {
    const char* name;
    std::string listText;
    std::string position;
    bool startFails;
    std::vector<std::string> expected;
  } cases[] = {
      {"the list was emptied while PathList still holds paths",
       "",
       "A2",
       false,
       {"FileListText", kEmptyList}},
      {"an empty list is named before an empty position",
       "",
       "",
       false,
       {"FileListText", kEmptyList}},
      {"no position",
       "/x/a.xls\r\n",
       "",
       false,
       {"FileListText", "ShowMessage(请指定要修改的单元位置, 友情提示, Exclamation)",
        "FocusPositionBox"}},
      {"the engine cannot be started",
       "/x/a.xls\r\n",
       "A2",
       true,
       {"FileListText", "ClearResultList",
        "ShowMessage(你电脑中未安装office2000或2003, 信息：, None)", "EndProgram(0)"}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    host.fileListAnswer = c.listText;
    workbook::WorkbookSession session;
    session.SetStartFailsForTesting(c.startFails);
    // The same filled list in every case, so a refusal for an empty list can only come from the
    // text the host returns.
    const batch::PathList paths = {"/x/a.xls"};
    EXPECT_EQ(batch::PreviewCellValues(PreviewInputs(c.position, "*.xls"), paths, session, host),
              batch::CommandOutcome::Refused)
        << c.name;
    EXPECT_EQ(host.calls, c.expected) << c.name;
  }
}

TEST(PreviewCellValuesTest, ListsTheCleanedValuesAndTouchesNoFile) {
  TempDir root;
  // A5: only ASCII spaces and line feeds go; CR, tab and the full-width space stay.
  const std::string a5 = " a\r\tb\u3000c d\n";
  // The same cell text goes into both formats, so that one expected line can serve for the two
  // workbooks.
  ASSERT_TRUE(SaveWithCell(FixturePath("january.xls"), "A5", a5, root / "a.xls"));
  ASSERT_TRUE(SaveWithCell(FixturePath("january.xlsx"), "A5", a5, root / "b.xlsx"));
  WriteBytes(root / "broken.xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and then nothing");
  // Reading a fifo would wait for a writer for ever.
  ASSERT_EQ(::mkfifo((root / "fifo.xls").c_str(), 0644), 0);
  // Taken after the cells were written and before any preview, to be compared once all positions
  // have been read.
  const FileSnapshot a = Snapshot(root / "a.xls"), b = Snapshot(root / "b.xlsx");
  // The order matters below: the first two can be opened, the other three cannot. gone.xls is
  // never created.
  const batch::PathList paths = {root / "a.xls", root / "b.xlsx", root / "broken.xls",
                                 root / "gone.xls", root / "fifo.xls"};
  const struct {
    std::string position;
    std::string valueLine;  // for a.xls and b.xlsx alike
  } cases[] = {
      {"A3", "【 abc 】\r\n"},       // "a b" LF "c": spaces and line feeds go
      {"A2", "【 一月数据 】\r\n"},  // the ASCII space goes
      {"A4", "【 12.5 】\r\n"},      // the number's value text
      {"A5", "【 a\r\tb\u3000cd 】\r\n"},
      {"B9", "【  】\r\n"},  // an empty cell
      {"A0", "【  】\r\n"},  // a position no sheet has
  };
  for (const auto& c : cases) {
    RecordingHost host;
    // Needs only to be non-empty to pass the check for an empty list. The files read are those in
    // `paths`, which this text does not name.
    host.fileListAnswer = "listed\r\n";
    workbook::WorkbookSession session;
    EXPECT_EQ(batch::PreviewCellValues(PreviewInputs(c.position, "*.xls"), paths, session, host),
              batch::CommandOutcome::Completed);
    // One result line for each path, in order. A workbook that cannot be opened gets the same
    // empty line as an empty cell, so the lines still match the paths by position, and the run
    // goes on to its closing message.
    EXPECT_EQ(host.CallsWithoutEvents(),
              (std::vector<std::string>{
                  "FileListText", "ClearResultList", "AppendToResultList(" + c.valueLine + ")",
                  "AppendToResultList(" + c.valueLine + ")", "AppendToResultList(【  】\r\n)",
                  "AppendToResultList(【  】\r\n)", "AppendToResultList(【  】\r\n)",
                  "ShowMessage(读取完成, 信息：, Information)", "UntickModeBoxes"}))
        << c.position;
    // Each report says why a workbook could not be opened, and only then.
    ASSERT_EQ(host.reports.size(), paths.size());
    // The reason is what tells an unreadable workbook from an empty cell: it must be empty for
    // indexes 0 and 1 and filled for 2 to 4.
    for (std::size_t i = 0; i < paths.size(); ++i)
      EXPECT_EQ(host.reports[i].reason.empty(), i < 2)
          << paths[i] << ": " << host.reports[i].reason;
    // The broken workbook has a reason but no failure text; the two fields are set independently.
    EXPECT_EQ(host.reports[2].failure, "");
  }
  EXPECT_TRUE(Snapshot(root / "a.xls") == a);
  EXPECT_TRUE(Snapshot(root / "b.xlsx") == b);
  // No temporary file is left beside the workbooks, and the missing gone.xls was not created by
  // trying to read it.
  EXPECT_EQ(EntryNames(root.Path()),
            (std::vector<std::string>{"a.xls", "b.xlsx", "broken.xls", "fifo.xls"}));
}

}  // namespace
}  // namespace tessaly::testing
