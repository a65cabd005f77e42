/*
 * Runs one command line from its arguments to an exit status. RunCli parses, answers help and
 * version at once, then settles everything that can be a usage error (finds, folder or journal,
 * report file) before signals are caught and a workbook is touched. RunCommand hands the prepared
 * arguments to the batch command, which speaks through a CliHost sharing the path list and the
 * report. What the host saw, the command's outcome and the state of the output stream together
 * decide the status.
 */
#include "app/cli/CliRun.h"

#include <time.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <variant>

#include "app/cli/BrokenPipe.h"
#include "app/cli/CliArguments.h"
#include "app/cli/CliFinds.h"
#include "app/cli/CliHost.h"
#include "app/cli/Interrupt.h"
#include "batch/RunJournal.h"
#include "batch/UndoCommand.h"

namespace tessaly::cli {
namespace {

// Returns the status as well as printing, so that each check in RunCli can end the run in one
// statement.
int UsageError(std::FILE* err, const std::string& message) {
  std::fprintf(err, "tessaly-cli: %s\n\n%s", message.c_str(), UsageText());
  return kUsageOrRefused;
}

// The window's message names Excel only; a terminal user is told which program it was.
void NameRunningSpreadsheetPrograms(std::FILE* err, const batch::CommandEnvironment& environment) {
  std::string list;
  for (const std::string& name : batch::SpreadsheetProgramsInTheWay(environment))
    list += (list.empty() ? "" : ", ") + name;
  // Nothing is printed when no such program is found, as the command may have been refused for
  // another reason.
  if (list.empty()) return;
  std::fprintf(err, "tessaly-cli: running: %s (close it, or pass --no-office-check)\n",
               list.c_str());
}

// The preview lists the folder first, as the window's pre-read does.
batch::CommandOutcome RunCommand(const CliArguments& args, batch::PathList& paths,
                                 workbook::WorkbookSession& session, CliHost& host) {
  switch (args.command) {
    case CliCommand::Run:
      return batch::StartCommand(args.inputs, paths, session, host, args.environment);
    case CliCommand::List:
      return batch::PreReadFolderFiles(args.inputs, paths, host);
    case CliCommand::Preview: {
      const batch::CommandOutcome listed = batch::PreReadFolderFiles(args.inputs, paths, host);
      // Cells are read only after a complete listing; any other outcome goes back as it is, so a
      // stop while listing still ends with the interrupt's status.
      if (listed != batch::CommandOutcome::Completed) return listed;
      return batch::PreviewCellValues(args.inputs, paths, session, host);
    }
    case CliCommand::Undo:
      return batch::UndoCommand(
          {args.journal, args.environment.dryRun, args.environment.moveOutFolder}, session, host,
          args.environment);
    // RunCli answers these two before it gets here; the cases only keep the switch complete.
    case CliCommand::Help:
    case CliCommand::Version:
      break;
  }
  return batch::CommandOutcome::Completed;
}

// The journal a run writes: --journal FILE, else a new one named by the start time.
std::string RunJournalPath(const CliArguments& args) {
  if (!args.journal.empty()) return args.journal;
  timespec now{};
  // The wall clock, since a monotonic one would not tell when the run started.
  clock_gettime(CLOCK_REALTIME, &now);
  return batch::JournalPathFor(batch::JournalFolder(), now);
}

}  // namespace

// A stop outweighs failed workbooks: Ctrl-C after a failure gives 130, not 1. Failures count only
// for a completed command.
int ExitStatus(batch::CommandOutcome outcome, bool anyWorkbookFailed, int interruptedStatus) {
  switch (outcome) {
    case batch::CommandOutcome::Completed:
      return anyWorkbookFailed ? kWorkbookFailed : kAllTreated;
    case batch::CommandOutcome::Stopped:
      return interruptedStatus;
    case batch::CommandOutcome::Refused:
    case batch::CommandOutcome::Cancelled:
      break;
  }
  return kUsageOrRefused;
}

int RunCli(const std::vector<std::string>& argList, const CliContext& context) {
  ParsedArguments parsed = ParseArguments(argList);
  if (!parsed.error.empty()) return UsageError(context.err, parsed.error);
  CliArguments& args = parsed.arguments;
  // Every worker of a run opens workbooks with the same engines as the run itself.
  if (context.engines) {
    // The engines are copied into the lambda, so making a session later does not depend on
    // `context`.
    args.environment.newSession = [engines = *context.engines] {
      return std::make_unique<workbook::WorkbookSession>(engines);
    };
  }
  // Help and version come before the folder check, so they work wherever the program is started.
  if (args.command == CliCommand::Help) {
    std::fputs(UsageText(), context.out);
    return kAllTreated;
  }
  if (args.command == CliCommand::Version) {
    std::fputs("tessaly-cli " TESSALY_VERSION "\n", context.out);
    return kAllTreated;
  }
  auto finds = CompileFinds(args);
  // The error must be looked for first: std::get below throws when the variant holds the message
  // instead of the finds.
  if (auto* error = std::get_if<std::string>(&finds)) return UsageError(context.err, *error);
  args.inputs.finds = std::move(std::get<std::vector<text::FindReplace>>(finds));
  std::error_code error;
  // With the error_code overload a path that cannot be examined gives false instead of throwing,
  // so it ends as a usage error (2) and not as a program fault (255). Undo works from a journal
  // and skips the check.
  if (args.command != CliCommand::Undo && !std::filesystem::is_directory(args.folder, error))
    return UsageError(context.err, "not a folder: " + args.folder);
  if (args.command == CliCommand::Undo && args.journal.empty()) {
    args.journal = batch::LatestJournal(batch::JournalFolder());
    if (args.journal.empty())
      return UsageError(context.err, "no journal to undo in " + batch::JournalFolder());
  }
  const bool journaled =
      args.command == CliCommand::Run && !args.noJournal && !args.environment.dryRun;
  // A run without a journal still gets the object, with an empty path, but the environment is not
  // pointed at it. The object must outlive RunCommand, which receives its address.
  batch::RunJournal journal(journaled ? RunJournalPath(args) : std::string());
  if (journaled) args.environment.journal = &journal;
  CsvReport report;
  // Created before the command starts, so a report path that cannot be used ends the run while the
  // workbooks are still as they were.
  if (!args.report.empty()) {
    if (const int failed = report.Create(args.report); failed != 0)
      return UsageError(context.err,
                        "cannot create the report " + args.report + ": " + std::strerror(failed));
  }

  // Declared before the session and the host, hence destroyed after them: signals stay caught
  // while those two are taken down. The constructor also forgets a signal from an earlier run in
  // the same process.
  const InterruptCatch interrupts;
  const BrokenPipeIgnored brokenPipe;
  batch::PathList paths;
  workbook::WorkbookSession session =
      context.engines ? workbook::WorkbookSession(*context.engines) : workbook::WorkbookSession();
  CliHost host(args.command, args.folder, paths,
               {context.out, context.err, args.json, context.progress,
                args.command == CliCommand::Undo ? std::vector<std::string>()
                                                 : batch::TargetPositions(args.inputs),
                args.command != CliCommand::Undo && batch::SeveralTargets(args.inputs),
                args.report.empty() ? nullptr : &report});
  const batch::CommandOutcome outcome = RunCommand(args, paths, session, host);
  // Finish precedes the check below, so a failure in anything it writes is noticed too.
  host.Finish();
  // A script must not take a report it never got for success.
  if (host.OutputFailed() || std::fflush(context.out) != 0 || std::ferror(context.out)) {
    std::fprintf(context.err, "tessaly-cli: the output could not be written\n");
    return kProgramFault;
  }
  if (outcome == batch::CommandOutcome::Stopped)
    std::fputs("tessaly-cli: interrupted; the workbooks not listed were not treated\n",
               context.err);
  if (outcome == batch::CommandOutcome::Refused && args.command != CliCommand::Preview &&
      args.command != CliCommand::List)
    NameRunningSpreadsheetPrograms(context.err, args.environment);
  return ExitStatus(outcome, host.AnyWorkbookFailed(), InterruptedStatus());
}

}  // namespace tessaly::cli
