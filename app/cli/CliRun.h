#pragma once
// One run of tessaly-cli from its arguments to its exit status; main() only supplies the
// process's streams. Tests call it in-process.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "batch/Commands.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::cli {

// The exit statuses (besides 128 + a signal for a run stopped by it).
inline constexpr int kAllTreated = 0;
inline constexpr int kWorkbookFailed = 1;
inline constexpr int kUsageOrRefused = 2;
inline constexpr int kProgramFault = 255;

// What a run works with besides its arguments.
struct CliContext {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool progress = false;  // draw a progress bar on `err`
  // The workbook engines; nullopt: the built-in ones.
  std::optional<workbook::EngineOpeners> engines;
};

// The exit status of a command that ended with `outcome`; `interruptedStatus` is the one
// of a stopped run (128 + the signal).
int ExitStatus(batch::CommandOutcome outcome, bool anyWorkbookFailed, int interruptedStatus);

// Parses `args` (without the program name), runs the command and returns the exit status.
// Ctrl-C, SIGTERM and SIGHUP are caught for the length of the run.
int RunCli(const std::vector<std::string>& args, const CliContext& context);

}  // namespace tessaly::cli
