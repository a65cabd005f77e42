// The start command: the checks in their order, then every workbook of the folder.

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/Commands.h"
#include "batch/FailureReasons.h"
#include "batch/OwnFolders.h"
#include "batch/RepeatedFiles.h"
#include "batch/TargetCell.h"
#include "batch/WorkbookFiles.h"
#include "platform/FileLock.h"
#include "platform/ProcessList.h"
#include "text/TextOps.h"

namespace tessaly::batch {
namespace {

constexpr const char* kCrLf = "\r\n";
// The refusal while a spreadsheet program runs.
constexpr const char* kSpreadsheetRunningMessage = "请先关闭Excel程序，避免数据修改出错！";
// Lines of workbooks whose steps failed; each says whether the file was changed.
constexpr const char* kCannotOpen = "【无法打开】";
constexpr const char* kCannotWrite = "【无法写入单元未修改】";
constexpr const char* kInUse = "【文件被占用未修改】";
constexpr const char* kBackupFailed = "【备份失败未修改】";
constexpr const char* kSaveFailed = "【保存失败未修改】";
constexpr const char* kMatchLimitHit = "【匹配超出限制未修改】";
constexpr const char* kNoSuchSheet = "【找不到工作表】";
constexpr const char* kSameFileTreated = "【同一文件已处理】";
constexpr const char* kFolderUnreadable = "【无法读取文件夹】";
constexpr const char* kMovedOut = " 移出改件 ";
constexpr const char* kMoveFailedNote = "移出失败";
const std::string kMoveFailed = std::string(" ") + kMoveFailedNote + " ";

std::optional<ModifyMode> TickedMode(const CommandInputs& inputs) {
  if (inputs.clearAddTicked) return ModifyMode::ClearAdd;
  if (inputs.findReplaceTicked) return ModifyMode::FindReplace;
  return std::nullopt;
}

// What every workbook of one run is treated with.
struct RunPlan {
  const CellRule& rule;
  const CommandInputs& inputs;
  std::string backupFolder;
  std::string moveOutFolder;
  bool dryRun;
  RunJournal* journal;
};

// The line of a changed workbook whose file steps were done.
std::string ChangedLine(const RunPlan& plan, const CellOutcome& outcome, const std::string& path,
                        bool moveFailed) {
  if (plan.rule.Mode() == ModifyMode::FindReplace) {
    const std::string line =
        FoundLine({plan.inputs.backup, plan.inputs.moveOut}, WorkbookFileName(path));
    // The option's note comes before the file name, so the first occurrence is it.
    return moveFailed ? text::ReplaceSubText(line, kMovedOut, kMoveFailed, 1, 1) : line;
  }
  if (!moveFailed) return outcome.resultLine;
  std::string line = outcome.resultLine;
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, kCrLf) == 0)
    line.resize(line.size() - 2);
  return line + kMoveFailed + kCrLf;
}

WorkbookReport Failed(WorkbookReport report, const char* failure, std::string reason) {
  report.failure = failure;
  report.line = std::string(failure) + kCrLf;
  report.reason = std::move(reason);
  return report;
}

// Each target's report, its line as the rule gave it: a changed find-and-replace cell
// has the found line without the file steps, which belong to the workbook.
std::vector<TargetReport> TargetReports(const std::vector<TargetCell>& cells,
                                        const std::vector<CellOutcome>& outcomes) {
  std::vector<TargetReport> targets;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const CellOutcome& outcome = outcomes[i];
    TargetReport target;
    target.sheet = cells[i].sheet.name;
    target.cell = cells[i].position;
    target.oldValue = cells[i].value;
    target.newValue = outcome.changed ? outcome.newText : cells[i].value;
    target.line = outcome.limitHit              ? std::string(kMatchLimitHit) + kCrLf
                  : outcome.resultLine.empty() ? FoundLine({}, {})
                                               : outcome.resultLine;
    if (outcome.limitHit) target.failure = kMatchLimitHit;
    targets.push_back(std::move(target));
  }
  return targets;
}

// The first changed target, or none.
std::optional<std::size_t> FirstChanged(const std::vector<CellOutcome>& outcomes) {
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].changed) return i;
  }
  return std::nullopt;
}

bool AnyLimitHit(const std::vector<CellOutcome>& outcomes) {
  return std::any_of(outcomes.begin(), outcomes.end(),
                     [](const CellOutcome& outcome) { return outcome.limitHit; });
}

// Stores every changed target's new text; the index of a target that takes none.
std::optional<std::size_t> WriteChangedCells(workbook::WorkbookSession& session,
                                             const std::vector<TargetCell>& cells,
                                             const std::vector<CellOutcome>& outcomes) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (outcomes[i].changed && !WriteTargetCell(session, cells[i], outcomes[i].newText)) return i;
  }
  return std::nullopt;
}

WorkbookReport TreatWorkbook(const RunPlan& plan, const std::string& path,
                             workbook::WorkbookSession& session, PendingFolderSyncs& pending) {
  WorkbookReport report;
  report.path = path;
  // Taken before the read: any change to the file from here on keeps it from being saved.
  const FileVersion read = VersionOf(path);
  // Held from the read until the rename, so that no other run changes the file between.
  platform::FileLock lock;
  const bool lockedElsewhere = lock.Acquire(path) == platform::LockState::HeldElsewhere;
  const OpenedTargets opened =
      OpenTargetCells(session, path, plan.inputs.sheets, TargetPositions(plan.inputs));
  if (!opened.opened) {
    std::string reason = OpenFailureReason(session);
    CloseWorkbook(session);
    return Failed(report, kCannotOpen, std::move(reason));
  }
  if (opened.cells.empty()) {
    CloseWorkbook(session);
    return Failed(report, kNoSuchSheet, kNoSuchSheetReason);
  }
  std::vector<CellOutcome> outcomes;
  for (const TargetCell& cell : opened.cells) outcomes.push_back(ApplyCellRule(plan.rule, cell.value));
  report.targets = TargetReports(opened.cells, outcomes);
  report.oldValue = report.targets.front().oldValue;
  report.newValue = report.targets.front().newValue;
  if (AnyLimitHit(outcomes)) {
    CloseWorkbook(session);
    return Failed(report, kMatchLimitHit, "the pattern hit its match or depth limit on the cell");
  }
  const std::optional<std::size_t> changed = FirstChanged(outcomes);
  if (!changed) {
    CloseWorkbook(session);
    report.line = outcomes.front().resultLine;
    return report;
  }
  const CellOutcome& outcome = outcomes[*changed];
  // The new text lives in memory only until the save, so the backup below still copies
  // the untouched file.
  if (const auto refused = WriteChangedCells(session, opened.cells, outcomes)) {
    std::string reason = SessionReason(session, "the cell cannot be written");
    CloseWorkbook(session);
    report.targets[*refused].failure = kCannotWrite;
    return Failed(report, kCannotWrite, std::move(reason));
  }
  if (!WorkbookMayChange(path)) {
    CloseWorkbook(session);
    return Failed(report, kInUse, MayNotChangeReason(path));
  }
  if (lockedElsewhere) {
    CloseWorkbook(session);
    return Failed(report, kInUse, "locked by another program");
  }
  if (!SameVersion(read, VersionOf(path)) || (lock.Held() && !lock.HoldsFileAt(path))) {
    CloseWorkbook(session);
    return Failed(report, kInUse, "changed by another program since it was read");
  }
  if (plan.dryRun) {
    CloseWorkbook(session);
    report.line = ChangedLine(plan, outcome, path, false);
    return report;
  }
  if (plan.inputs.backup && !BackupWorkbook(path, plan.backupFolder)) {
    CloseWorkbook(session);
    return Failed(report, kBackupFailed, "backup into " + plan.backupFolder + " failed");
  }
  // Taken before the save, which releases the workbook.
  const std::vector<workbook::OriginalCell> originals = session.WrittenCells();
  if (plan.journal) {
    if (const int error = plan.journal->Open(); error != 0) {
      CloseWorkbook(session);
      return Failed(report, kSaveFailed, std::string("journal cannot be created: ") + std::strerror(error));
    }
  }
  // The lines are synced, marked as intended, before the rename: a kill right after it
  // must not leave a changed workbook that its journal does not name.
  std::optional<SavedFile> savedFile;
  bool intentFailed = false;
  const auto intend = [&](const std::string& temporary) {
    savedFile = SavedFileAt(temporary);
    const int error =
        !savedFile ? EIO
                   : plan.journal->Append(IntendedEntries(
                         JournalEntriesOf(path, {}, opened.cells, report.targets, originals, *savedFile),
                         plan.inputs.moveOut ? plan.moveOutFolder : std::string()));
    intentFailed = error != 0;
    return error;
  };
  const platform::SaveResult saved =
      SaveChangedWorkbook(session, path, read, &lock, &pending,
                          plan.journal ? intend : std::function<int(const std::string&)>());
  if (intentFailed) return Failed(report, kSaveFailed, "its journal line could not be written");
  // The engine says why it could not write the new file; the steps around it say which
  // of them failed ("rename: Permission denied").
  if (!saved) return Failed(report, kSaveFailed, SessionReason(session, saved.Describe().c_str()));
  report.changed = true;
  for (std::size_t i = 0; i < outcomes.size(); ++i) report.targets[i].changed = outcomes[i].changed;
  std::string movedTo;
  const bool moveFailed = plan.inputs.moveOut && !MoveOutWorkbook(path, plan.moveOutFolder, &movedTo);
  if (moveFailed) {
    report.failure = kMoveFailedNote;
    report.reason = "move into " + plan.moveOutFolder + " failed";
  }
  // The confirmed lines say where the workbook went; without them the intended ones stand.
  if (plan.journal && plan.journal->Append(JournalEntriesOf(path, movedTo, opened.cells, report.targets,
                                                            originals, *savedFile)) != 0)
    report.reason = "saved, but its journal line could not be confirmed";
  report.line = ChangedLine(plan, outcome, path, moveFailed);
  return report;
}

// The report of one entry of the scan: a folder it could not list, a later path to a
// file already treated (nothing is done to it), or a workbook to treat.
WorkbookReport TreatEntry(const RunPlan& plan, const std::string& path, bool repeat,
                          workbook::WorkbookSession& session, PendingFolderSyncs& pending) {
  WorkbookReport report;
  report.path = path;
  if (IsUnlistedFolder(path)) return Failed(report, kFolderUnreadable, UnlistedFolderReason(path));
  if (repeat) {
    report.line = std::string(kSameFileTreated) + kCrLf;
    return report;
  }
  return TreatWorkbook(plan, path, session, pending);
}

// The workbooks in scan order until the host says stop; the folders they changed are
// synced once at the end, stopped or not. False when stopped.
bool TreatWorkbooks(const RunPlan& plan, const PathList& paths,
                    workbook::WorkbookSession& session, BatchHost& host) {
  PendingFolderSyncs pending;
  const std::vector<bool> repeats = PathsToEarlierFiles(paths);
  // By index: a host that processes events must not be able to invalidate the walk.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string path = paths[i];
    host.AppendToFileList(path + kCrLf);
    const WorkbookReport report = TreatEntry(plan, path, repeats[i], session, pending);
    host.AppendToResultList(report.line);
    host.WorkbookTreated(report);
    if (!host.ProcessPendingEvents()) {
      pending.SyncAll();
      return false;
    }
  }
  pending.SyncAll();
  return true;
}

}  // namespace

std::vector<std::string> TargetPositions(const CommandInputs& inputs) {
  std::vector<std::string> positions{inputs.position};
  positions.insert(positions.end(), inputs.morePositions.begin(), inputs.morePositions.end());
  return positions;
}

bool SeveralTargets(const CommandInputs& inputs) {
  return !inputs.morePositions.empty() ||
         inputs.sheets.kind == SheetChoice::Kind::EveryWorksheet;
}

std::vector<std::string> SpreadsheetProgramsInTheWay(const CommandEnvironment& environment) {
  std::vector<std::string> names;
  if (environment.skipOfficeCheck) return names;
  const std::vector<platform::RunningProcess> processes =
      environment.processList ? environment.processList() : platform::ListRunningProcesses();
  for (const platform::RunningProcess& process : processes) {
    if (platform::IsSpreadsheetProgram(process.name, process.executable) &&
        std::find(names.begin(), names.end(), process.name) == names.end())
      names.push_back(process.name);
  }
  return names;
}

bool RefusedForSpreadsheetPrograms(const CommandEnvironment& environment, BatchHost& host) {
  if (SpreadsheetProgramsInTheWay(environment).empty()) return false;
  host.ShowMessage(kSpreadsheetRunningMessage, "警告提示", MessageIcon::Exclamation);
  return true;
}

CommandOutcome StartCommand(const CommandInputs& inputs, PathList& paths,
                            workbook::WorkbookSession& session, BatchHost& host,
                            const CommandEnvironment& environment) {
  if (RefusedForSpreadsheetPrograms(environment, host)) return CommandOutcome::Refused;
  const std::optional<ModifyMode> mode = TickedMode(inputs);
  if (!mode) {
    host.ShowMessage("请先选择参数设置项！", "参数设置", MessageIcon::Information);
    return CommandOutcome::Refused;
  }
  // A clear-and-add run without a picked operation cannot pass this check either: its
  // rule has nothing to do.
  const std::optional<CellRule> rule =
      CellRule::Make(*mode, inputs.clearAddOp, inputs.operand1, inputs.operand2, inputs.finds);
  if (inputs.operand1.empty() || inputs.operand2.empty() || !rule) {
    host.ShowMessage("查找替换数据未填写完整！", "提示", MessageIcon::Information);
    return CommandOutcome::Refused;
  }
  if (inputs.position.empty()) {
    host.ShowMessage("单元表格位置没有设置！", "提示", MessageIcon::Information);
    host.FocusPositionBox();
    return CommandOutcome::Refused;
  }
  if (!session.StartApplication()) {
    host.ShowMessage("要求电脑安装office2000或2003版本", "信息：", MessageIcon::None);
    host.EndProgram(0);
    return CommandOutcome::Refused;
  }
  session.SetApplicationVisible(false);
  const std::string folder = inputs.fixedFolder.empty() ? host.AskForFolder() : inputs.fixedFolder;
  if (folder.empty()) {
    session.ReleaseApplication();
    return CommandOutcome::Cancelled;
  }
  host.ClearFileList();
  host.ClearResultList();
  paths.clear();
  const bool scanned =
      DirectoryScan(folder, inputs.filePattern, paths,
                    [&host] { return host.ProcessPendingEvents(); },
                    FoldersKeptOutOfScans(environment));

  const RunPlan plan{*rule, inputs, inputs.backup ? BackupFolderOf(environment) : "",
                     inputs.moveOut ? MoveOutFolderOf(environment) : "", environment.dryRun,
                     environment.dryRun ? nullptr : environment.journal};
  const bool completed = scanned && TreatWorkbooks(plan, paths, session, host);
  session.QuitApplication();
  session.ReleaseApplication();
  if (!completed) return CommandOutcome::Stopped;
  host.ShowMessage("完成", "提示", MessageIcon::Information);
  return CommandOutcome::Completed;
}

}  // namespace tessaly::batch
