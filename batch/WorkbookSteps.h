#pragma once
// The steps of one workbook of a start command, cut where a run that treats several
// workbooks at once hands it from a worker to the caller's thread:
//   PrepareWorkbook (worker): open, read, apply the rule, write the cell in memory, the
//     checks of a changed workbook, the backup's copy of the untouched file, and the new
//     file written beside the workbook with its metadata; the workbook then leaves memory;
//   MakeDurable (worker): both files synced, many of them in flight together;
//   WriteIntendedLines (caller's thread, for a group of workbooks finished together): the
//     journal's lines of each, marked as intended, written and synced once for them all;
//   FinishWorkbook (caller's thread, in scan order): the backup put under its free name,
//     the last look and the swap, the move-out under its free name, the line.
// Done one after the other on one thread they are the sequential run.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/BatchHost.h"
#include "batch/CellRule.h"
#include "batch/Commands.h"
#include "batch/RunJournal.h"
#include "batch/SavedFile.h"
#include "batch/TargetCell.h"
#include "batch/WorkbookFiles.h"
#include "platform/FileLock.h"
#include "platform/SideWork.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::batch {

// What every workbook of one run is treated with.
struct RunPlan {
  const CellRule& rule;
  const CommandInputs& inputs;
  std::string backupFolder;
  std::string moveOutFolder;
  bool dryRun;
  RunJournal* journal;  // none: no journal
};

// A workbook as a worker leaves it: its report is final, or its new file waits for the
// swap.
struct PreparedWorkbook {
  WorkbookReport report;              // path and values; the line too when there is no swap
  std::vector<TargetCell> cells;      // the target cells as read
  std::vector<CellOutcome> outcomes;  // one per target cell
  std::vector<workbook::OriginalCell> originals;  // for the journal: the cells as stored
  std::size_t lineOutcome = 0;                    // the target whose outcome gives the line
  std::unique_ptr<platform::FileLock> lock;       // held from the read until the swap
  std::unique_ptr<FolderCopy> backup;             // when asked for: the untouched file's copy
  std::unique_ptr<WorkbookSave> save;             // empty: nothing left to do but the line
  // Set by WriteIntendedLines: the saved file its durable intended lines name, else why
  // they are not durable (the workbook then keeps its file).
  std::optional<SavedFile> journaled;
  std::string journalFailure;
};

PreparedWorkbook PrepareWorkbook(const RunPlan& plan, const std::string& path,
                                 workbook::WorkbookSession& session);
// One entry of the scan: a folder it could not list, a later path to a file already
// treated (`repeat`: nothing is done to it), or a workbook.
PreparedWorkbook PrepareEntry(const RunPlan& plan, const std::string& path, bool repeat,
                              workbook::WorkbookSession& session);
void MakeDurable(PreparedWorkbook& workbook);
// Before any workbook of `group` is swapped in, the intended lines of every one that
// waits for its swap are written and synced once; the confirmed lines written since the
// last sync ride on it. A journal that cannot take them fails each of those workbooks.
void WriteIntendedLines(const RunPlan& plan, std::span<PreparedWorkbook> group);
// Folders whose entries changed are added to `pending`, which syncs them.
// A workbook is swapped in only once WriteIntendedLines made its lines durable; its
// confirmed lines are written, not synced: the next group's sync, or SyncJournal at the
// run's end, takes them. The lock's file is closed on the `side` threads.
WorkbookReport FinishWorkbook(const RunPlan& plan, PreparedWorkbook& workbook,
                              PendingFolderSyncs& pending, platform::SideWork& side);
// The confirmed lines not synced yet, at the run's end.
void SyncJournal(const RunPlan& plan);

}  // namespace tessaly::batch
