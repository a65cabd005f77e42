#include "batch/WorkbookSteps.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "batch/DirectoryScan.h"
#include "batch/FailureReasons.h"
#include "batch/SavedFile.h"
#include "batch/TargetCell.h"
#include "text/TextOps.h"

namespace tessaly::batch {
namespace {

constexpr const char* kCrLf = "\r\n";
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

void Fail(WorkbookReport& report, const char* failure, std::string reason) {
  report.failure = failure;
  report.line = std::string(failure) + kCrLf;
  report.reason = std::move(reason);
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
    target.line = outcome.limitHit             ? std::string(kMatchLimitHit) + kCrLf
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

// A workbook whose steps end here, before any file is written: closed, its line set.
PreparedWorkbook Ended(PreparedWorkbook workbook, workbook::WorkbookSession& session) {
  CloseWorkbook(session);
  return workbook;
}

}  // namespace

PreparedWorkbook PrepareWorkbook(const RunPlan& plan, const std::string& path,
                                 workbook::WorkbookSession& session) {
  PreparedWorkbook workbook;
  WorkbookReport& report = workbook.report;
  report.path = path;
  // Held from the read until the rename, so that no other run changes the file between.
  workbook.lock = std::make_unique<platform::FileLock>();
  const platform::FileLock& lock = *workbook.lock;
  const bool lockedElsewhere = workbook.lock->Acquire(path) == platform::LockState::HeldElsewhere;
  // The workbook is read through the file the lock opened, whose status as opened is the
  // version read; without one, the path's version is taken just before the engine opens
  // it. Any change to the file from here on keeps it from being saved.
  std::shared_ptr<platform::InputFile> file = lock.File();
  const FileVersion read = file ? VersionOf(file->Status()) : VersionOf(path);
  const OpenedTargets opened = OpenTargetCells(session, path, plan.inputs.sheets,
                                               TargetPositions(plan.inputs), std::move(file));
  if (!opened.opened) {
    Fail(report, kCannotOpen, OpenFailureReason(session));
    return Ended(std::move(workbook), session);
  }
  if (opened.cells.empty()) {
    Fail(report, kNoSuchSheet, kNoSuchSheetReason);
    return Ended(std::move(workbook), session);
  }
  std::vector<CellOutcome>& outcomes = workbook.outcomes;
  for (const TargetCell& cell : opened.cells)
    outcomes.push_back(ApplyCellRule(plan.rule, cell.value));
  report.targets = TargetReports(opened.cells, outcomes);
  workbook.cells = opened.cells;
  report.oldValue = report.targets.front().oldValue;
  report.newValue = report.targets.front().newValue;
  if (AnyLimitHit(outcomes)) {
    Fail(report, kMatchLimitHit, "the pattern hit its match or depth limit on the cell");
    return Ended(std::move(workbook), session);
  }
  const std::optional<std::size_t> changed = FirstChanged(outcomes);
  if (!changed) {
    report.line = outcomes.front().resultLine;
    return Ended(std::move(workbook), session);
  }
  workbook.lineOutcome = *changed;
  const CellOutcome& outcome = outcomes[*changed];
  // The new texts live in memory only until the new file is written beside the
  // workbook, so the backup still copies the untouched file.
  if (const auto refused = WriteChangedCells(session, opened.cells, outcomes)) {
    Fail(report, kCannotWrite, SessionReason(session, "the cell cannot be written"));
    report.targets[*refused].failure = kCannotWrite;
    return Ended(std::move(workbook), session);
  }
  // One look at the path serves every check before the save, and the save's target.
  const PathLook look = LookAtPath(path);
  if (!WorkbookMayChange(path, look)) {
    Fail(report, kInUse, MayNotChangeReason(path));
    return Ended(std::move(workbook), session);
  }
  if (lockedElsewhere) {
    Fail(report, kInUse, "locked by another program");
    return Ended(std::move(workbook), session);
  }
  if (look.error != 0 || !SameVersion(read, VersionOf(look.file)) ||
      (lock.Held() && !lock.Holds(look.file))) {
    Fail(report, kInUse, "changed by another program since it was read");
    return Ended(std::move(workbook), session);
  }
  if (plan.dryRun) {
    report.line = ChangedLine(plan, outcome, path, false);
    return Ended(std::move(workbook), session);
  }
  if (plan.inputs.backup) {
    workbook.backup = PrepareBackup(path, plan.backupFolder);
    if (!workbook.backup->prepared) {
      Fail(report, kBackupFailed, "backup into " + plan.backupFolder + " failed");
      return Ended(std::move(workbook), session);
    }
  }
  // Taken before the save, which releases the workbook.
  if (plan.journal) workbook.originals = session.WrittenCells();
  workbook.save =
      PrepareWorkbookSave(session, read, workbook.lock.get(), look, plan.journal != nullptr);
  return workbook;
}

PreparedWorkbook PrepareEntry(const RunPlan& plan, const std::string& path, bool repeat,
                              workbook::WorkbookSession& session) {
  PreparedWorkbook entry;
  entry.report.path = path;
  if (IsUnlistedFolder(path)) {
    Fail(entry.report, kFolderUnreadable, UnlistedFolderReason(path));
    return entry;
  }
  if (repeat) {
    entry.report.line = std::string(kSameFileTreated) + kCrLf;
    return entry;
  }
  return PrepareWorkbook(plan, path, session);
}

void MakeDurable(PreparedWorkbook& workbook) {
  if (workbook.backup) MakeDurable(*workbook.backup);
  if (workbook.save) MakeDurable(*workbook.save);
}

namespace {

// The lines of a workbook waiting for its swap, marked as intended.
std::vector<JournalEntry> IntendedLinesOf(const RunPlan& plan, const PreparedWorkbook& workbook,
                                          const SavedFile& saved) {
  const std::string moveOutDir = plan.inputs.moveOut ? plan.moveOutFolder : std::string();
  return IntendedEntries(JournalEntriesOf(workbook.report.path, {}, workbook.cells,
                                          workbook.report.targets, workbook.originals, saved),
                         moveOutDir);
}

}  // namespace

void WriteIntendedLines(const RunPlan& plan, std::span<PreparedWorkbook> group) {
  if (!plan.journal) return;
  constexpr const char* kNotWritten = "its journal line could not be written";
  std::vector<JournalEntry> lines;
  std::vector<PreparedWorkbook*> named;
  for (PreparedWorkbook& workbook : group) {
    if (!workbook.save) continue;
    workbook.journaled = workbook.save->saved;
    if (!workbook.journaled) {
      workbook.journalFailure = kNotWritten;
      continue;
    }
    std::vector<JournalEntry> own = IntendedLinesOf(plan, workbook, *workbook.journaled);
    lines.insert(lines.end(), own.begin(), own.end());
    named.push_back(&workbook);
  }
  if (named.empty()) return;
  std::string failure;
  if (const int error = plan.journal->Open(); error != 0) {
    failure = std::string("journal cannot be created: ") + std::strerror(error);
  } else if (plan.journal->Append(lines, true) != 0) {
    failure = kNotWritten;
  }
  if (failure.empty()) return;
  // One write and one sync for the group: when either fails, no line of it is durable.
  for (PreparedWorkbook* workbook : named) {
    workbook->journaled.reset();
    workbook->journalFailure = failure;
  }
}

WorkbookReport FinishWorkbook(const RunPlan& plan, PreparedWorkbook& workbook,
                              PendingFolderSyncs& pending, platform::SideWork& side) {
  WorkbookReport& report = workbook.report;
  if (!workbook.save) return report;
  // Whatever happens below, the new file is swapped in now or never.
  const std::unique_ptr<WorkbookSave> save = std::move(workbook.save);
  const std::string& path = report.path;
  // Put under its name here rather than with the group's intended lines: the backup and
  // move-out folders may be one, where names go in the order of a run of one at a time.
  if (workbook.backup && !PlaceBackup(*workbook.backup)) {
    Fail(report, kBackupFailed, "backup into " + plan.backupFolder + " failed");
    return report;
  }
  // A kill right after the swap must not leave a changed workbook that its journal does
  // not name: without durable intended lines there is no swap.
  if (plan.journal && !workbook.journaled) {
    Fail(report, kSaveFailed, workbook.journalFailure);
    return report;
  }
  const platform::SaveResult saved = PlaceWorkbookSave(*save, &pending);
  // The engine says why it could not write the new file; the steps around it say which
  // of them failed ("rename: Permission denied").
  if (!saved) {
    Fail(report, kSaveFailed, save->engineReason.empty() ? saved.Describe() : save->engineReason);
    return report;
  }
  report.changed = true;
  for (std::size_t i = 0; i < workbook.outcomes.size(); ++i)
    report.targets[i].changed = workbook.outcomes[i].changed;
  std::string movedTo;
  const bool moveFailed =
      plan.inputs.moveOut && !MoveOutWorkbook(path, plan.moveOutFolder, &movedTo);
  if (moveFailed) {
    report.failure = kMoveFailedNote;
    report.reason = "move into " + plan.moveOutFolder + " failed";
  }
  // The confirmed lines say where the workbook went; without them the intended ones stand.
  if (plan.journal &&
      plan.journal->Append(JournalEntriesOf(path, movedTo, workbook.cells, report.targets,
                                            workbook.originals, *workbook.journaled),
                           false) != 0)
    report.reason = "saved, but its journal line could not be confirmed";
  report.line = ChangedLine(plan, workbook.outcomes[workbook.lineOutcome], path, moveFailed);
  // Swapped in: no other run may be kept out any longer. The file it held is the old
  // one now, which its last close frees: that is left to the side threads.
  if (workbook.lock) side.Close(workbook.lock->ReleaseKeepingOpen());
  workbook.lock.reset();
  return report;
}

void SyncJournal(const RunPlan& plan) {
  // A failure leaves intended lines without their confirmation, which an undo resolves
  // by looking at the files.
  if (plan.journal) plan.journal->Sync();
}

}  // namespace tessaly::batch
