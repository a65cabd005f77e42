// The start command: the checks in their order, then every workbook of the folder.

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "batch/Commands.h"
#include "batch/OwnFolders.h"
#include "batch/ParallelRun.h"
#include "batch/RepeatedFiles.h"
#include "batch/WorkbookSteps.h"
#include "platform/ProcessList.h"

namespace tessaly::batch {
namespace {

constexpr const char* kCrLf = "\r\n";
// The refusal while a spreadsheet program runs.
constexpr const char* kSpreadsheetRunningMessage = "请先关闭Excel程序，避免数据修改出错！";

std::optional<ModifyMode> TickedMode(const CommandInputs& inputs) {
  if (inputs.clearAddTicked) return ModifyMode::ClearAdd;
  if (inputs.findReplaceTicked) return ModifyMode::FindReplace;
  return std::nullopt;
}

// The sessions of a run's workers, each started like the command's own; with one job
// the command's session is the only one.
class WorkerSessions {
 public:
  WorkerSessions(std::size_t jobs, workbook::WorkbookSession& own,
                 const CommandEnvironment& environment) {
    const std::size_t workers = RunLimits(jobs).workers;
    if (workers == 0) sessions_.push_back(&own);
    for (std::size_t i = 0; i < workers; ++i) {
      owned_.push_back(environment.newSession ? environment.newSession()
                                              : std::make_unique<workbook::WorkbookSession>());
      owned_.back()->StartApplication();
      owned_.back()->SetApplicationVisible(false);
      sessions_.push_back(owned_.back().get());
    }
  }
  ~WorkerSessions() {
    for (const auto& session : owned_) {
      session->QuitApplication();
      session->ReleaseApplication();
    }
  }
  workbook::WorkbookSession& operator[](std::size_t worker) const { return *sessions_[worker]; }

 private:
  std::vector<std::unique_ptr<workbook::WorkbookSession>> owned_;
  std::vector<workbook::WorkbookSession*> sessions_;
};

// The workbooks in scan order until the host says stop, up to `jobs` of them worked on at
// once; the host hears of each in scan order on this thread, exactly as in a run that
// treats one at a time. The folders they changed are synced as the run moves on from
// them, and by the end, stopped or not, as are the journal's last lines. False when
// stopped.
bool TreatWorkbooks(const RunPlan& plan, const PathList& paths, workbook::WorkbookSession& session,
                    BatchHost& host, const CommandEnvironment& environment) {
  // A copy: workers read it while the host processes events.
  const std::vector<std::string> toTreat(paths.begin(), paths.end());
  // As many as there are workbooks at most (RunInScanOrder takes no more).
  const std::size_t jobs =
      std::clamp<std::size_t>(environment.jobs, 1, std::max<std::size_t>(toTreat.size(), 1));
  const WorkerSessions sessions(jobs, session, environment);
  // Known before any workbook is treated, so that which path of a file is the first
  // does not hang on the order in which workers reach them.
  const std::vector<bool> repeats = PathsToEarlierFiles(toTreat);
  platform::SideWork side;
  PendingFolderSyncs pending(&side);
  const RunSteps<PreparedWorkbook> steps{
      [&](std::size_t i, std::size_t worker) {
        return PrepareEntry(plan, toTreat[i], repeats[i], sessions[worker]);
      },
      [](PreparedWorkbook& workbook) { MakeDurable(workbook); },
      [&](std::span<PreparedWorkbook> group) { WriteIntendedLines(plan, group); },
      [&](std::size_t i, PreparedWorkbook& workbook) {
        host.AppendToFileList(toTreat[i] + kCrLf);
        const WorkbookReport report = FinishWorkbook(plan, workbook, pending, side);
        host.AppendToResultList(report.line);
        host.WorkbookTreated(report);
        return host.ProcessPendingEvents();
      }};
  const bool completed = RunInScanOrder(toTreat.size(), jobs, steps);
  SyncJournal(plan);
  pending.SyncAll();
  side.Finish();
  return completed;
}

}  // namespace

std::vector<std::string> TargetPositions(const CommandInputs& inputs) {
  std::vector<std::string> positions{inputs.position};
  positions.insert(positions.end(), inputs.morePositions.begin(), inputs.morePositions.end());
  return positions;
}

bool SeveralTargets(const CommandInputs& inputs) {
  return !inputs.morePositions.empty() || inputs.sheets.kind == SheetChoice::Kind::EveryWorksheet;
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

CommandOutcome EndWorkbookRun(workbook::WorkbookSession& session, BatchHost& host, bool completed) {
  session.QuitApplication();
  session.ReleaseApplication();
  if (!completed) return CommandOutcome::Stopped;
  host.ShowMessage("完成", "提示", MessageIcon::Information);
  return CommandOutcome::Completed;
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
  const bool scanned = DirectoryScan(
      folder, inputs.filePattern, paths, [&host] { return host.ProcessPendingEvents(); },
      FoldersKeptOutOfScans(environment));

  const RunPlan plan{*rule,
                     inputs,
                     inputs.backup ? BackupFolderOf(environment) : "",
                     inputs.moveOut ? MoveOutFolderOf(environment) : "",
                     environment.dryRun,
                     environment.dryRun ? nullptr : environment.journal};
  const bool completed = scanned && TreatWorkbooks(plan, paths, session, host, environment);
  return EndWorkbookRun(session, host, completed);
}

}  // namespace tessaly::batch
