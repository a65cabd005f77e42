#pragma once
// Undoing a run from its journal: every cell it changed put back exactly, last first,
// where the workbook is still the file the run saved or its cell still holds the run's
// new text; with the same lock, checks and safe save as a run.

#include <string>

#include "batch/BatchHost.h"
#include "batch/Commands.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::batch {

struct UndoInputs {
  std::string journal;  // the journal file of the run to undo
  bool dryRun = false;  // decide every line, change no file
  // Where a moved-out workbook is looked for when it is not at the path the journal
  // recorded: this folder, under the name recorded. Empty: only the recorded path.
  std::string moveOutFolder;
};

// A cell put back; and one changed again since the run, which is left as it is.
inline constexpr const char* kCellRestored = "【已恢复原值】";
inline constexpr const char* kChangedSinceRun = "【已被再次修改未恢复】";

// Refused (its message shown) when a spreadsheet program runs or the journal cannot be
// read; else every workbook of the journal gets its report, in the reverse order of the
// run, and the outcome is Completed, or Stopped when the host says stop.
CommandOutcome UndoCommand(const UndoInputs& inputs, workbook::WorkbookSession& session,
                           BatchHost& host, const CommandEnvironment& environment);

}  // namespace tessaly::batch
