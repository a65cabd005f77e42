// The two pre-read commands: list a folder's workbooks, and preview their target cells.
// Neither touches a file.

#include <string>

#include "batch/Commands.h"
#include "batch/FailureReasons.h"
#include "batch/OwnFolders.h"
#include "batch/TargetCell.h"
#include "text/TextOps.h"

namespace tessaly::batch {
namespace {

// The value as the preview lists it: every ASCII space removed, then every line feed.
std::string CleanedValue(const std::string& value) {
  return text::ReplaceSubText(text::ReplaceSubText(value, " "), "\n");
}

std::string PreviewLine(const std::string& value) {
  return "【 " + CleanedValue(value) + " 】\r\n";
}

// The workbook's preview: a line per target cell; one empty value for a workbook that
// cannot be opened or lacks the sheet.
WorkbookReport PreviewReport(const std::string& path, const OpenedTargets& opened) {
  WorkbookReport report;
  report.path = path;
  for (const TargetCell& cell : opened.cells) {
    TargetReport target;
    target.sheet = cell.sheet.name;
    target.cell = cell.position;
    target.line = PreviewLine(cell.value);
    target.oldValue = target.newValue = cell.value;
    report.targets.push_back(std::move(target));
  }
  report.line = report.targets.empty() ? PreviewLine({}) : report.targets.front().line;
  return report;
}

// One result line per path (per target cell when there are several) until the host says
// stop. False when stopped.
bool PreviewEach(const CommandInputs& inputs, const PathList& paths,
                 workbook::WorkbookSession& session, BatchHost& host) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const OpenedTargets opened =
        OpenTargetCells(session, paths[i], inputs.sheets, TargetPositions(inputs));
    // A workbook without targets shows an empty value; its report says why.
    const std::string reason = !opened.opened         ? OpenFailureReason(session)
                               : opened.cells.empty() ? kNoSuchSheetReason
                                                      : "";
    CloseWorkbook(session);
    WorkbookReport report = PreviewReport(paths[i], opened);
    report.reason = reason;
    std::string lines;
    for (const TargetReport& target : report.targets) lines += target.line;
    host.AppendToResultList(lines.empty() ? report.line : lines);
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
  if (!DirectoryScan(
          folder, inputs.filePattern, paths, [&host] { return host.ProcessPendingEvents(); },
          FoldersKeptOutOfScans(CommandEnvironment{})))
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
