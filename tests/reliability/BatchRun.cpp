/*
 * Runs the batch start command without a window and hands back what it would have shown, so that
 * tests can compare it as text. A recording host stands in for the user interface and gathers list
 * lines and messages, which are paired up by position once the command returns. Two helpers serve
 * the checks afterwards: one builds the line expected for a changed workbook, the other opens a
 * workbook again to read its cell.
 */
#include "tests/reliability/BatchRun.h"

#include "batch/BatchHost.h"
#include "batch/CellRule.h"
#include "batch/Commands.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::reliability {
namespace {

// Drops any run of trailing line ends, so "a.xls\r\n" becomes "a.xls"; breaks inside the text
// stay, since a file name may hold one.
std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Collects what the command shows. It keeps references to the options and the path list, so both
// must outlive it; RunFindReplace declares the list before the host for that reason.
class RecordingHost : public batch::BatchHost {
 public:
  RecordingHost(const BatchOptions& options, const batch::PathList& paths)
      : options_(options), paths_(paths) {}

  void ShowMessage(const std::string& text, const std::string& caption,
                   batch::MessageIcon) override {
    messages.push_back(caption + ": " + text);
  }
  std::string AskForFolder() override { return {}; }
  void ClearFileList() override { files.clear(); }
  void AppendToFileList(const std::string& text) override { files.push_back(text); }
  void ClearResultList() override { results.clear(); }
  void AppendToResultList(const std::string& text) override { results.push_back(text); }
  std::string FileListText() override {
    std::string all;
    for (const std::string& f : files) all += f;
    return all;
  }
  void FocusPositionBox() override {}
  void UntickModeBoxes() override {}
  void EnablePreviewButton() override {}
  bool ProcessPendingEvents() override {
    // The callback gets the number of file lines shown so far and the live path list. A count of 0
    // with paths present means that the scan has found files but no line has been added for them
    // yet.
    if (options_.onPendingEvents) options_.onPendingEvents(files.size(), paths_);
    return true;
  }
  // Only notes the request and returns, so the test process lives on to check it.
  void EndProgram(int) override { ended = true; }

  std::vector<std::string> files;
  std::vector<std::string> results;
  std::vector<std::string> messages;
  bool ended = false;

 private:
  const BatchOptions& options_;
  const batch::PathList& paths_;
};

}  // namespace

BatchOutcome RunFindReplace(const BatchOptions& options) {
  batch::CommandInputs inputs;
  inputs.position = "A2";
  inputs.findReplaceTicked = true;
  inputs.operand1 = "OLD";
  inputs.operand2 = "NEW";
  inputs.backup = options.backup;
  inputs.moveOut = options.moveOut;
  inputs.fixedFolder = options.folder;
  inputs.filePattern = options.pattern;
  batch::CommandEnvironment environment;
  environment.skipOfficeCheck = true;
  environment.backupFolder = options.backupFolder;
  environment.moveOutFolder = options.moveOutFolder;

  batch::PathList paths;
  RecordingHost host(options, paths);
  workbook::WorkbookSession session;
  batch::StartCommand(inputs, paths, session, host, environment);

  BatchOutcome outcome;
  // Line i of the file list belongs to line i of the results. With 3 files and 2 results the third
  // gets "<no line>", which keeps a missing result visible.
  for (std::size_t i = 0; i < host.files.size(); ++i) {
    outcome.lines.push_back({WithoutLineEnd(host.files[i]),
                             i < host.results.size() ? WithoutLineEnd(host.results[i])
                                                     : "<no line>"});
  }
  outcome.messages = host.messages;
  outcome.ended = host.ended;
  return outcome;
}

std::string ChangedLine(const BatchOptions& options, const std::string& path) {
  // Takes the file name after the last slash, "book.xls" from "/tmp/x/book.xls". Without a slash,
  // npos + 1 wraps to 0 and the whole path is used.
  return WithoutLineEnd(
      batch::FoundLine({options.backup, options.moveOut}, path.substr(path.rfind('/') + 1)));
}

std::string ReadA2(const std::string& path) {
  workbook::WorkbookSession session;
  session.StartApplication();
  session.SetApplicationVisible(false);
  session.AttachWorkbooks();
  // Stays as the answer when the workbook does not open, so a test comparing cell values fails
  // with a readable reason.
  std::string value = "<cannot open>";
  if (session.OpenWorkbook(path)) {
    session.SelectSheet(1);
    session.SetRangeStart("A2");
    session.SetRangeEnd("A2");
    value = session.ReadRangeValue();
  }
  // Runs whether or not the workbook opened, undoing the steps above in reverse: workbooks first,
  // then the application.
  session.CloseAllWorkbooks();
  session.ReleaseWorkbooks();
  session.QuitApplication();
  session.ReleaseApplication();
  return value;
}

}  // namespace tessaly::reliability
