#include "app/cli/CliArguments.h"

#include <map>
#include <optional>
#include <set>

#include "workbook/core/CellAddress.h"

namespace tessaly::cli {
namespace {

// Options that take the following argument as their value.
const std::set<std::string> kValueOptions = {"--cell",   "--find",       "--replace",
                                             "--remove", "--set",        "--prepend",
                                             "--append", "--backup-dir", "--move-out-dir"};
const std::set<std::string> kFlagOptions = {
    "--list", "--preview",         "--xlsx",      "--backup", "--move-out", "--dry-run",
    "--json", "--no-office-check", "--clear-all", "--help", "--version"};
// The options each command accepts besides its own name. The pre-read commands change
// nothing and check for no running program, so a script may pass --no-office-check and
// --dry-run to every call.
const std::set<std::string> kListOptions = {"--list", "--xlsx", "--json", "--no-office-check",
                                            "--dry-run"};
const std::set<std::string> kPreviewOptions = {"--preview",         "--xlsx",   "--json", "--cell",
                                               "--no-office-check", "--dry-run"};

const std::map<std::string, batch::ClearAddOp> kClearAddModes = {
    {"--clear-all", batch::ClearAddOp::ClearAll},
    {"--remove", batch::ClearAddOp::RemoveText},
    {"--set", batch::ClearAddOp::SetText},
    {"--prepend", batch::ClearAddOp::Prepend},
    {"--append", batch::ClearAddOp::Append}};

ParsedArguments Error(std::string message) { return {CliArguments{}, std::move(message)}; }

ParsedArguments CommandWithoutFolder(CliCommand command) {
  ParsedArguments request;
  request.arguments.command = command;
  return request;
}

// The mode options given, turned into the two operand boxes of the window.
std::string FillMode(const std::map<std::string, std::string>& given, batch::CommandInputs& in) {
  std::vector<std::string> modes;
  if (given.count("--find") || given.count("--replace")) modes.push_back("--find/--replace");
  for (const auto& [name, op] : kClearAddModes) {
    if (given.count(name)) modes.push_back(name);
  }
  if (modes.empty())
    return "no mode given (--find/--replace, --clear-all, --remove, --set, --prepend or --append)";
  if (modes.size() > 1) return "more than one mode given: " + modes[0] + " and " + modes[1];
  if (modes[0] == "--find/--replace") {
    if (!given.count("--find") || !given.count("--replace"))
      return "--find and --replace go together";
    in.findReplaceTicked = true;
    in.operand1 = given.at("--find");
    in.operand2 = given.at("--replace");
    return {};
  }
  in.clearAddTicked = true;
  in.clearAddOp = kClearAddModes.at(modes[0]);
  // The option's text goes into the box the operation reads, as the window's would.
  const batch::OperandUse uses = batch::OperandsUsed(batch::ModifyMode::ClearAdd, in.clearAddOp);
  in.operand1 = uses.operand1 ? given.at(modes[0]) : batch::kUnusedOperand;
  in.operand2 = uses.operand2 ? given.at(modes[0]) : batch::kUnusedOperand;
  return {};
}

// Why `position` is not one cell of the sheets the run treats; empty when it is. The
// window lets such a position run (every workbook then says it was not changed); a
// script is told at once.
std::string PositionProblem(const std::string& position, bool xlsx) {
  const workbook::GridSize grid = xlsx ? workbook::kXlsxGrid : workbook::kXlsGrid;
  if (workbook::ParseCellAddress(position, grid)) return {};
  // A grid far larger than any format's tells a mistyped position from one off the sheet.
  constexpr workbook::GridSize kAnyGrid{100000000, 100000000};
  const std::string quoted = "--cell \"" + position + "\": ";
  if (!workbook::ParseCellAddress(position, kAnyGrid))
    return quoted + "not one cell (a column and a row, such as A2 or $B$7)";
  return quoted + "outside the sheet (the last cell of " +
         (xlsx ? ".xlsx is XFD1048576" : ".xls is IV65536") + ")";
}

}  // namespace

const char* UsageText() {
  return "usage:\n"
         "  tessaly-cli [OPTIONS] --cell POS MODE FOLDER      run the batch\n"
         "  tessaly-cli --list [--xlsx] FOLDER                 list the workbooks (pre-read)\n"
         "  tessaly-cli --preview [--xlsx] --cell POS FOLDER   show each workbook's cell value\n"
         "MODE (exactly one):\n"
         "  --find TEXT --replace TEXT   replace every occurrence of TEXT\n"
         "  --clear-all                  empty the cell\n"
         "  --remove TEXT                remove every occurrence of TEXT\n"
         "  --set TEXT                   replace the whole content by TEXT\n"
         "  --prepend TEXT               put TEXT in front of the content\n"
         "  --append TEXT                put TEXT behind the content\n"
         "OPTIONS:\n"
         "  --cell POS           the cell of the first sheet, such as A2\n"
         "  --xlsx               scan *.xlsx instead of *.xls\n"
         "  --backup             keep each changed workbook's untouched file (desktop/备份文件夹)\n"
         "  --move-out           move each changed workbook out of FOLDER (desktop/移出文件夹)\n"
         "  --backup-dir DIR     back up into DIR, not the desktop folder (implies --backup)\n"
         "  --move-out-dir DIR   move out into DIR, not the desktop folder (implies --move-out)\n"
         "  --dry-run            decide every line, change no file\n"
         "  --json               print one JSON array instead of the lines\n"
         "  --no-office-check    run even while a spreadsheet program runs\n"
         "  --help               print this text\n"
         "  --version            print the program's version\n"
         "An option's value may also follow it after '=' (--cell=A2); '--' ends the options.\n"
         "Output: one line per workbook on stdout, path TAB result; messages on stderr.\n"
         "Exit status: 0 all treated, 1 a workbook failed, 2 usage error or refused start,\n"
         "130 stopped by Ctrl-C (143 SIGTERM, 129 SIGHUP) after the workbook being treated,\n"
         "255 program fault or output not written.\n";
}

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
  std::map<std::string, std::string> given;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (!optionsEnded && arg == "-h") return CommandWithoutFolder(CliCommand::Help);
    // "--cell=A2" is "--cell A2".
    std::optional<std::string> attached;
    if (const std::size_t equals = arg.find('=');
        !optionsEnded && arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      attached = arg.substr(equals + 1);
      arg.resize(equals);
    }
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positional.push_back(args[i]);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (kValueOptions.count(arg)) {
      if (!attached && i + 1 >= args.size()) return Error(arg + " needs a value");
      if (given.count(arg)) return Error(arg + " given twice");
      given[arg] = attached ? *attached : args[++i];
    } else if (attached && kFlagOptions.count(arg)) {
      return Error(arg + " takes no value");
    } else if (kFlagOptions.count(arg)) {
      if (arg == "--help") return CommandWithoutFolder(CliCommand::Help);
      if (arg == "--version") return CommandWithoutFolder(CliCommand::Version);
      given[arg] = {};
    } else {
      return Error("unknown option " + arg);
    }
  }

  CliArguments out;
  if (given.count("--list") && given.count("--preview"))
    return Error("--list and --preview exclude each other");
  if (given.count("--list")) out.command = CliCommand::List;
  if (given.count("--preview")) out.command = CliCommand::Preview;
  if (out.command != CliCommand::Run) {
    const std::set<std::string>& allowed =
        out.command == CliCommand::List ? kListOptions : kPreviewOptions;
    for (const auto& [name, value] : given) {
      if (!allowed.count(name))
        return Error(name + " does not go with " +
                     (out.command == CliCommand::List ? "--list" : "--preview"));
    }
  }
  if (positional.size() != 1)
    return Error(positional.empty() ? "no FOLDER given" : "more than one FOLDER given");
  out.folder = positional[0];
  out.json = given.count("--json") > 0;

  batch::CommandInputs& in = out.inputs;
  in.filePattern = given.count("--xlsx") ? "*.xlsx" : "*.xls";
  if (out.command != CliCommand::List) {
    if (!given.count("--cell")) return Error("--cell POS is needed");
    in.position = given.at("--cell");
    // An empty position is the start command's own check, with its own message.
    if (!in.position.empty()) {
      if (std::string problem = PositionProblem(in.position, given.count("--xlsx") > 0);
          !problem.empty())
        return Error(problem);
    }
  }
  if (out.command == CliCommand::Run) {
    if (std::string error = FillMode(given, in); !error.empty()) return Error(error);
    batch::CommandEnvironment& env = out.environment;
    // An empty folder would silently mean the desktop one.
    for (const char* option : {"--backup-dir", "--move-out-dir"}) {
      if (given.count(option) && given.at(option).empty())
        return Error(std::string(option) + " needs a folder");
    }
    if (given.count("--backup-dir")) env.backupFolder = given.at("--backup-dir");
    if (given.count("--move-out-dir")) env.moveOutFolder = given.at("--move-out-dir");
    in.backup = given.count("--backup") || given.count("--backup-dir");
    in.moveOut = given.count("--move-out") || given.count("--move-out-dir");
    env.dryRun = given.count("--dry-run") > 0;
    env.skipOfficeCheck = given.count("--no-office-check") > 0;
  }
  return {std::move(out), {}};
}

}  // namespace tessaly::cli
