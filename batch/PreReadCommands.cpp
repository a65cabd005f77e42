// The two pre-read commands: list a folder's workbooks, and preview their target cells.
// Neither touches a file.

#include <string>

#include "batch/Commands.h"
#include "batch/FailureReasons.h"
#include "batch/TargetCell.h"
#include "text/TextOps.h"

namespace tessaly::batch {
namespace {

// The value as the preview lists it: every ASCII space removed, then every line feed.
std::string CleanedValue(const std::string& value) {
  return text::ReplaceSubText(text::ReplaceSubText(value, " "), "\n");
}


// One result line per path until the host says stop. False when stopped.
bool PreviewEach(const CommandInputs& inputs, const PathList& paths,
                 workbook::WorkbookSession& session, BatchHost& host) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const TargetCell cell = OpenTargetCell(session, paths[i], inputs.position);
    // A workbook that cannot be opened shows as an empty value; its report says why.
    std::string reason = cell.opened ? std::string() : SessionReason(session, "not a workbook that can be opened");
    CloseWorkbook(session);
    const std::string line = "【 " + CleanedValue(cell.value) + " 】\r\n";
    host.AppendToResultList(line);
    WorkbookReport report;
    report.path = paths[i];
    report.line = line;
    report.oldValue = cell.value;
    report.reason = std::move(reason);
    host.WorkbookTreated(report);
    if (!host.ProcessPendingEvents()) return false;
  }
  return true;
}

}  // namespace

CommandOutcome PreReadFolderFiles(const CommandInputs& inputs, PathList& paths, BatchHost& host) {
  host.ClearFileList();
  host.ClearResultList();
  paths.clear();
  // Always the dialog: the fixed folder is for the start command only.
  const std::string folder = host.AskForFolder();
  if (folder.empty()) return CommandOutcome::Cancelled;
  if (!DirectoryScan(folder, inputs.filePattern, paths,
                     [&host] { return host.ProcessPendingEvents(); }))
    return CommandOutcome::Stopped;
  for (std::size_t i = 0; i < paths.size(); ++i) host.AppendToFileList(paths[i] + "\r\n");
  host.EnablePreviewButton();
  return CommandOutcome::Completed;
}

CommandOutcome PreviewCellValues(const CommandInputs& inputs, const PathList& paths,
                                 workbook::WorkbookSession& session, BatchHost& host) {
  // The list's text decides, not PathList: the user may have emptied the list.
  if (host.FileListText().empty()) {
    host.ShowMessage("预读目录文件为空！", "提示", MessageIcon::Stop);
    return CommandOutcome::Refused;
  }
  if (inputs.position.empty()) {
    host.ShowMessage("请指定要修改的单元位置", "友情提示", MessageIcon::Exclamation);
    host.FocusPositionBox();
    return CommandOutcome::Refused;
  }
  host.ClearResultList();
  if (!session.StartApplication()) {
    host.ShowMessage("你电脑中未安装office2000或2003", "信息：", MessageIcon::None);
    host.EndProgram(0);
    return CommandOutcome::Refused;
  }
  session.SetApplicationVisible(false);
  const bool completed = PreviewEach(inputs, paths, session, host);
  session.QuitApplication();
  session.ReleaseApplication();
  if (!completed) return CommandOutcome::Stopped;
  host.ShowMessage("读取完成", "信息：", MessageIcon::Information);
  host.UntickModeBoxes();
  return CommandOutcome::Completed;
}

}  // namespace tessaly::batch
