#include "batch/UndoCommand.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "batch/FailureReasons.h"
#include "batch/RunJournal.h"
#include "batch/SavedFile.h"
#include "batch/TargetCell.h"
#include "batch/WorkbookFiles.h"
#include "platform/FileLock.h"
#include "platform/ReadFile.h"

namespace tessaly::batch {
namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::size_t kMaxJournalBytes = std::size_t{1} << 30;
// The lines of a workbook's steps, as a run gives them.
constexpr const char* kCannotOpen = "【无法打开】";
constexpr const char* kCannotWrite = "【无法写入单元未修改】";
constexpr const char* kInUse = "【文件被占用未修改】";
constexpr const char* kSaveFailed = "【保存失败未修改】";

// The entries of one workbook's save: consecutive in the journal, same file and version.
using EntryGroup = std::vector<JournalEntry>;

bool SameSave(const JournalEntry& a, const JournalEntry& b) {
  return a.path == b.path && a.movedTo == b.movedTo && a.saved == b.saved;
}

// The journal's saves, the last first, each with its cells the last first.
std::vector<EntryGroup> SavesToUndo(const std::vector<JournalEntry>& entries) {
  std::vector<EntryGroup> groups;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (groups.empty() || !SameSave(groups.back().front(), *it)) groups.emplace_back();
    groups.back().push_back(*it);
  }
  return groups;
}

bool Exists(const std::string& path) { return VersionOf(path).known; }

std::string InFolder(const std::string& folder, const std::string& path) {
  return (folder.back() == '/' ? folder : folder + "/") + WorkbookFileName(path);
}

bool IsSavedFile(const std::string& path, const SavedFile& saved) {
  const std::optional<SavedFile> now = SavedFileAt(path);
  return now && *now == saved;
}

// The file the run saved, moved out into `folder` under the workbook's name or a numbered
// one ("一月 (2).xls"...); empty when none of them is. A file there is taken only when it
// is the one the run saved, since another workbook of that name (moved out before it, by
// this run or an earlier one) may hold the same new text and must not get this one's old
// cell. Every candidate is looked at: the move-out took the first free name, and names
// before it may have gone since.
std::string SavedFileMovedInto(const std::string& folder, const JournalEntry& entry) {
  const std::string fileName = WorkbookFileName(entry.path);
  const std::string within = folder.back() == '/' ? folder : folder + "/";
  for (int n = 1;; ++n) {
    const std::string candidate = CandidatePathInFolder(within, fileName, n);
    if (candidate.empty()) return {};
    const FileVersion version = VersionOf(candidate);
    if (version.known && static_cast<std::uint64_t>(version.size) == entry.saved.size &&
        IsSavedFile(candidate, entry.saved))
      return candidate;
  }
}

// Where the workbook is now: where the journal says it went, else the move-out folder
// under that name, else where the run found it. A save that was only intended (the run
// was killed, or the power cut, before its confirmation was durable) may have been moved
// out, under the name it was found by or a numbered one.
std::string WorkbookNow(const JournalEntry& entry, const std::string& moveOutFolder) {
  if (entry.intended) {
    if (Exists(entry.path)) return entry.path;
    for (const std::string& folder : {entry.moveOutDir, moveOutFolder}) {
      if (folder.empty()) continue;
      if (std::string found = SavedFileMovedInto(folder, entry); !found.empty()) return found;
    }
    return entry.path;
  }
  if (!entry.movedTo.empty()) {
    if (Exists(entry.movedTo)) return entry.movedTo;
    if (!moveOutFolder.empty() && Exists(InFolder(moveOutFolder, entry.movedTo)))
      return InFolder(moveOutFolder, entry.movedTo);
  }
  return entry.path;
}

WorkbookReport Failed(WorkbookReport report, const char* failure, std::string reason) {
  report.failure = failure;
  report.line = std::string(failure) + kCrLf;
  report.reason = std::move(reason);
  for (TargetReport& target : report.targets) target.changed = false;
  return report;
}

// The cells of the first sheet the undo reads, told at the open so that the engine may
// read them in its pass over that sheet (see workbook::ReadHint).
workbook::ReadHint CellsToRead(const EntryGroup& group) {
  workbook::ReadHint hint{1, {}};
  for (const JournalEntry& entry : group)
    if (entry.sheetIndex == 1) hint.positions.push_back(entry.cell);
  return hint;
}

struct UndoTarget {
  TargetCell cell;
  const JournalEntry* entry;
  bool restorable;
};

// The workbook's report; none for a save the run intended and never made.
std::optional<WorkbookReport> UndoSave(const UndoInputs& inputs, const EntryGroup& group,
                                       workbook::WorkbookSession& session,
                                       PendingFolderSyncs& pending) {
  WorkbookReport report;
  const std::string path = WorkbookNow(group.front(), inputs.moveOutFolder);
  report.path = path;
  const FileVersion read = VersionOf(path);
  platform::FileLock lock;
  const bool lockedElsewhere = lock.Acquire(path) == platform::LockState::HeldElsewhere;
  // The file as the run saved it may be undone whatever its cells read.
  const std::optional<SavedFile> now = SavedFileAt(path);
  const bool asSaved = now && *now == group.front().saved;
  session.AttachWorkbooks();
  if (!session.OpenWorkbook(path, nullptr, CellsToRead(group))) {
    std::string reason = SessionReason(session, "not a workbook that can be opened");
    CloseWorkbook(session);
    return Failed(report, kCannotOpen, std::move(reason));
  }
  std::vector<UndoTarget> targets;
  for (const JournalEntry& entry : group) {
    TargetCell cell =
        ReadTargetCell(session, ChosenSheet{entry.sheetIndex, entry.sheet}, entry.cell);
    const bool restorable = asSaved || cell.value == entry.newValue;
    TargetReport target;
    target.sheet = entry.sheet;
    target.cell = entry.cell;
    target.oldValue = cell.value;
    target.newValue = restorable ? entry.oldValue : cell.value;
    target.line = std::string(restorable ? kCellRestored : kChangedSinceRun) + kCrLf;
    if (!restorable) target.failure = kChangedSinceRun;
    report.targets.push_back(std::move(target));
    targets.push_back({std::move(cell), &entry, restorable});
  }
  report.oldValue = report.targets.front().oldValue;
  report.newValue = report.targets.front().newValue;
  bool any = false;
  for (const UndoTarget& target : targets) any = any || target.restorable;
  // An intended save whose new text is nowhere was never made: nothing to say about it.
  if (!any && group.front().intended) {
    CloseWorkbook(session);
    return std::nullopt;
  }
  if (!any) {
    CloseWorkbook(session);
    report.failure = kChangedSinceRun;
    report.line = std::string(kChangedSinceRun) + kCrLf;
    report.reason = "the cell was changed again since the run";
    return report;
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].restorable &&
        !RestoreTargetCell(session, targets[i].cell, targets[i].entry->stored)) {
      std::string reason = SessionReason(session, "the cell cannot be put back");
      CloseWorkbook(session);
      report.targets[i].failure = kCannotWrite;
      return Failed(report, kCannotWrite, std::move(reason));
    }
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
  // Some cells left as they are make the workbook's line theirs.
  const bool allRestored =
      report.targets.size() ==
      static_cast<std::size_t>(std::count_if(targets.begin(), targets.end(),
                                             [](const UndoTarget& t) { return t.restorable; }));
  report.line = std::string(allRestored ? kCellRestored : kChangedSinceRun) + kCrLf;
  if (!allRestored) report.failure = kChangedSinceRun;
  if (inputs.dryRun) {
    CloseWorkbook(session);
    return report;
  }
  const platform::SaveResult saved = SaveChangedWorkbook(session, path, read, &lock, &pending);
  if (!saved) return Failed(report, kSaveFailed, SessionReason(session, saved.Describe().c_str()));
  report.changed = true;
  for (std::size_t i = 0; i < targets.size(); ++i)
    report.targets[i].changed = targets[i].restorable;
  return report;
}

}  // namespace

CommandOutcome UndoCommand(const UndoInputs& inputs, workbook::WorkbookSession& session,
                           BatchHost& host, const CommandEnvironment& environment) {
  if (RefusedForSpreadsheetPrograms(environment, host)) return CommandOutcome::Refused;
  const platform::FileContents journal =
      platform::ReadRegularFile(inputs.journal, kMaxJournalBytes);
  if (journal.error != 0) {
    host.ShowMessage("无法读取撤销记录：" + inputs.journal, "提示", MessageIcon::Information);
    return CommandOutcome::Refused;
  }
  if (!session.StartApplication()) return CommandOutcome::Refused;
  host.ClearFileList();
  host.ClearResultList();
  PendingFolderSyncs pending;
  bool completed = true;
  for (const EntryGroup& group : SavesToUndo(ParseJournal(journal.bytes))) {
    const std::optional<WorkbookReport> report = UndoSave(inputs, group, session, pending);
    if (!report) continue;
    host.AppendToFileList(report->path + kCrLf);
    host.AppendToResultList(report->line);
    host.WorkbookTreated(*report);
    if (!host.ProcessPendingEvents()) {
      completed = false;
      break;
    }
  }
  pending.SyncAll();
  return EndWorkbookRun(session, host, completed);
}

}  // namespace tessaly::batch
