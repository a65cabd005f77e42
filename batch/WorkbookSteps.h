#pragma once
// The steps of one workbook of a start command, cut where a run that treats several
// workbooks at once hands it from a worker to the caller's thread:
//   PrepareWorkbook (worker): open, read, apply the rule, write the cell in memory, the
//     checks of a changed workbook, the backup's copy of the untouched file, and the new
//     file written beside the workbook with its metadata; the workbook then leaves memory;
//   MakeDurable (worker): both files synced, many of them in flight together;
//   FinishWorkbook (caller's thread, in scan order): the backup put under its free name,
//     the last look and the swap, the move-out under its free name, the line.
// Done one after the other on one thread they are the sequential run.

#include <memory>
#include <string>
#include <vector>

#include "batch/BatchHost.h"
#include "batch/CellRule.h"
#include "batch/Commands.h"
#include "batch/RunJournal.h"
#include "batch/TargetCell.h"
#include "batch/WorkbookFiles.h"
#include "platform/FileLock.h"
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
};

PreparedWorkbook PrepareWorkbook(const RunPlan& plan, const std::string& path,
                                 workbook::WorkbookSession& session);
// One entry of the scan: a folder it could not list, a later path to a file already
// treated (`repeat`: nothing is done to it), or a workbook.
PreparedWorkbook PrepareEntry(const RunPlan& plan, const std::string& path, bool repeat,
                              workbook::WorkbookSession& session);
void MakeDurable(PreparedWorkbook& workbook);
// Folders whose entries changed are added to `pending`, synced once at the run's end.
// The journal's intended lines are synced before each swap; the confirmed ones when the
// workbook ends a group (see RunInScanOrder): once for the workbooks finished together,
// and after each when they come one at a time.
WorkbookReport FinishWorkbook(const RunPlan& plan, PreparedWorkbook& workbook,
                              PendingFolderSyncs& pending, bool endsGroup);

}  // namespace tessaly::batch
