#pragma once
// The three commands behind the main window's buttons (and the command-line program):
// the start command, the pre-read of a folder's files, and the preview of the cell values.
// Each takes the window's inputs as values, the PathList the window owns, the session,
// and the host through which alone it speaks to the window.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchHost.h"
#include "batch/CellRule.h"
#include "batch/DirectoryScan.h"
#include "batch/RunJournal.h"
#include "batch/SheetChoice.h"
#include "platform/ProcessList.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::batch {

// The placeholder a box holds when the chosen operation does not use it.
inline constexpr const char* kUnusedOperand = "本框不用填写数据";

// The window's inputs as they stand when the command starts.
struct CommandInputs {
  std::string position;            // the position box, such as "A2"
  bool findReplaceTicked = false;  // "查找替换数据"
  bool clearAddTicked = false;     // "清除添加数据"
  std::string operand1;            // first operand box, as it holds it (placeholder included)
  std::string operand2;            // second operand box
  ClearAddOp clearAddOp = ClearAddOp::None;
  bool backup = false;      // "备份原始文件"
  bool moveOut = false;     // "移出修改文件"
  std::string fixedFolder;  // empty: ask for a folder
  std::string filePattern = "*.xls";
  // The command line's finds (regular expressions, case, whole cell, a pairs file) for
  // find-and-replace and RemoveText; empty: the first operand matched as it stands.
  std::vector<text::FindReplace> finds;
  // The command line's targets: the sheets of each workbook, and cells besides
  // `position`; the window always has the first sheet and the one cell.
  SheetChoice sheets;
  std::vector<std::string> morePositions;
};

// `position` and then `morePositions`.
std::vector<std::string> TargetPositions(const CommandInputs& inputs);
// Whether a workbook may have more than one target cell, so that each gets its own line.
bool SeveralTargets(const CommandInputs& inputs);

// What the commands take from the machine; tests and the command-line program set it.
struct CommandEnvironment {
  // The running processes; empty function: read /proc.
  std::function<std::vector<platform::RunningProcess>()> processList;
  // Where backups and moved-out workbooks go; empty: the desktop folders
  // "备份文件夹" and "移出文件夹" inside the XDG desktop directory.
  std::string backupFolder;
  std::string moveOutFolder;
  // Decide every line, change no file.
  bool dryRun = false;
  // Skip the running-spreadsheet check.
  bool skipOfficeCheck = false;
  // Workbooks worked on at once (1: one after another, on the command's thread).
  std::size_t jobs = 1;
  // The session of each worker when there are several; empty function: the engines.
  std::function<std::unique_ptr<workbook::WorkbookSession>()> newSession;
  // Where each changed cell of a run is recorded, as the run goes; none: no journal.
  RunJournal* journal = nullptr;
};

// How a command ended, so that a host acts on what happened rather than on the texts
// it was shown.
enum class CommandOutcome {
  Refused,    // a check failed or the engine could not start; its message was shown
  Cancelled,  // the folder dialog gave no folder
  Completed,  // it ran to its end and showed its closing message, if it has one
  Stopped,    // ProcessPendingEvents said stop; what was in hand was finished first
};

// The names of the spreadsheet programs that keep a run from starting, each once; empty
// when none runs or the check is skipped.
std::vector<std::string> SpreadsheetProgramsInTheWay(const CommandEnvironment& environment);
// The commands that change workbooks refuse while one runs: true when so, its message shown.
bool RefusedForSpreadsheetPrograms(const CommandEnvironment& environment, BatchHost& host);
// The end of a command that changed workbooks: the engine released, and "完成" shown only
// when the run went through to its last workbook.
CommandOutcome EndWorkbookRun(workbook::WorkbookSession& session, BatchHost& host, bool completed);

CommandOutcome StartCommand(const CommandInputs& inputs, PathList& paths,
                            workbook::WorkbookSession& session, BatchHost& host,
                            const CommandEnvironment& environment);

CommandOutcome PreReadFolderFiles(const CommandInputs& inputs, PathList& paths, BatchHost& host);

CommandOutcome PreviewCellValues(const CommandInputs& inputs, const PathList& paths,
                                 workbook::WorkbookSession& session, BatchHost& host);

}  // namespace tessaly::batch
