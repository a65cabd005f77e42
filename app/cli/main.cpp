// tessaly-cli: the batch commands for scripts and terminals.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/CliArguments.h"
#include "app/cli/CliHost.h"
#include "app/cli/Interrupt.h"
#include "batch/Commands.h"
#include "platform/ProcessList.h"
#include "workbook/WorkbookSession.h"

namespace {

constexpr int kAllTreated = 0;
constexpr int kWorkbookFailed = 1;
constexpr int kUsageOrRefused = 2;
constexpr int kProgramFault = 255;

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tessaly-cli: %s\n\n%s", message.c_str(), tessaly::cli::UsageText());
  return kUsageOrRefused;
}

// The window's message names Excel only; a terminal user is told which program it was.
void NameRunningSpreadsheetPrograms() {
  std::vector<std::string> names;
  for (const tessaly::platform::RunningProcess& process : tessaly::platform::ListRunningProcesses()) {
    if (tessaly::platform::IsSpreadsheetProgram(process.name, process.executable) &&
        std::find(names.begin(), names.end(), process.name) == names.end())
      names.push_back(process.name);
  }
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  if (list.empty()) return;
  std::fprintf(stderr, "tessaly-cli: running: %s (close it, or pass --no-office-check)\n",
               list.c_str());
}

int RunCli(int argc, char** argv) {
  using namespace tessaly;
  const cli::ParsedArguments parsed =
      cli::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) return UsageError(parsed.error);
  const cli::CliArguments& args = parsed.arguments;
  if (args.command == cli::CliCommand::Help) {
    std::fputs(cli::UsageText(), stdout);
    return kAllTreated;
  }
  if (args.command == cli::CliCommand::Version) {
    std::puts("tessaly-cli " TESSALY_VERSION);
    return kAllTreated;
  }
  std::error_code error;
  if (!std::filesystem::is_directory(args.folder, error))
    return UsageError("not a folder: " + args.folder);

  cli::CatchInterrupt();
  batch::PathList paths;
  workbook::WorkbookSession session;
  cli::CliHost host(args.command, args.folder, paths, args.json, ::isatty(STDERR_FILENO) == 1);
  const char* closingMessage = nullptr;
  switch (args.command) {
    case cli::CliCommand::Run:
      batch::StartCommand(args.inputs, paths, session, host, args.environment);
      closingMessage = "完成";
      break;
    case cli::CliCommand::List:
      batch::PreReadFolderFiles(args.inputs, paths, host);
      break;
    case cli::CliCommand::Preview:
      batch::PreReadFolderFiles(args.inputs, paths, host);
      batch::PreviewCellValues(args.inputs, paths, session, host);
      closingMessage = "读取完成";
      break;
    case cli::CliCommand::Help:
    case cli::CliCommand::Version:
      break;
  }
  host.Finish();
  if (host.MessageShown(batch::kSpreadsheetRunningMessage)) NameRunningSpreadsheetPrograms();
  // A script must not take a report it never got for success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tessaly-cli: the output could not be written\n");
    return kProgramFault;
  }
  // A command that stopped before its closing message was refused by one of its checks.
  if (host.Ended() || (closingMessage != nullptr && !host.MessageShown(closingMessage)))
    return kUsageOrRefused;
  return host.AnyWorkbookFailed() ? kWorkbookFailed : kAllTreated;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return RunCli(argc, argv);
  } catch (const std::system_error& fault) {
    std::fprintf(stderr, "错误: 运行时出错! %d %s\n", fault.code().value(), fault.what());
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "错误: 运行时出错! -1 %s\n", fault.what());
  } catch (...) {
    std::fprintf(stderr, "错误: 运行时出错! -1 unknown fault\n");
  }
  return kProgramFault;
}
