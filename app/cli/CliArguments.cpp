/*
 * Turns the argument words into one CliArguments value or one error text. ParseArguments first
 * sorts the words into a map of options, a list of cells and a list of positional words, and
 * checks them against each other only afterwards, so an option may stand before or after the ones
 * it depends on. Undo branches off early into ParseUndo; a list, a preview and a run share the
 * folder and pattern steps, and a run goes on to its mode, matching and environment. The Fill
 * helpers write into the caller's structs and return an empty string on success; a non-empty text
 * ends the parse.
 */
#include "app/cli/CliArguments.h"

#include <map>
#include <optional>
#include <set>

#include "batch/ParallelRun.h"
#include "workbook/core/CellAddress.h"

namespace tessaly::cli {
namespace {

// Options that take the following argument as their value.
const std::set<std::string> kValueOptions = {
    "--cell",    "--find",   "--replace",    "--remove",       "--set",
    "--prepend", "--append", "--backup-dir", "--move-out-dir", "--pairs",
    "--pattern", "--sheet",  "--jobs",       "--journal",      "--report"};
// A flag is stored with an empty value. --undo counts as one although it may name a journal: as a
// separate word the journal arrives as a positional argument, and ParseArguments handles the
// "--undo=JOURNAL" spelling itself.
const std::set<std::string> kFlagOptions = {
    "--list",       "--preview", "--xlsx",       "--backup",
    "--move-out",   "--dry-run", "--json",       "--no-office-check",
    "--clear-all",  "--help",    "--regex",      "--ignore-case",
    "--whole-cell", "--undo",    "--no-journal", "--version"};
// The options that say how a find matches; they need a mode that finds.
const std::set<std::string> kMatchOptions = {"--regex", "--ignore-case", "--whole-cell"};
// The options each command accepts besides its own name. The pre-read commands change
// nothing and check for no running program, so a script may pass --no-office-check and
// --dry-run to every call.
const std::set<std::string> kListOptions = {"--list",    "--xlsx",   "--json", "--no-office-check",
                                            "--dry-run", "--pattern"};
// Mode and matching options are missing here on purpose: the check against this set turns them
// away, so a preview never reaches FillMode or FillMatchOptions.
const std::set<std::string> kPreviewOptions = {
    "--preview",         "--xlsx",   "--json", "--cell", "--sheet", "--pattern",
    "--no-office-check", "--dry-run"};

// An undo takes the journal instead of a FOLDER, and no mode.
const std::set<std::string> kUndoOptions = {
    "--undo", "--json", "--dry-run", "--no-office-check", "--report", "--move-out-dir"};

// A name added here must also stand in kValueOptions or kFlagOptions, otherwise ParseArguments
// rejects it as unknown before FillMode sees it.
const std::map<std::string, batch::ClearAddOp> kClearAddModes = {
    {"--clear-all", batch::ClearAddOp::ClearAll},
    {"--remove", batch::ClearAddOp::RemoveText},
    {"--set", batch::ClearAddOp::SetText},
    {"--prepend", batch::ClearAddOp::Prepend},
    {"--append", batch::ClearAddOp::Append}};

// JobCount accepts at most three digits, so a limit above 999 needs a change there too.
constexpr std::size_t kMostJobs = 256;

// The value of --jobs: a plain decimal number from 1 to kMostJobs.
std::optional<std::size_t> JobCount(const std::string& text) {
  // The length test keeps std::stoul from overflowing, and the digit test keeps it from throwing.
  // Signs and leading spaces, which std::stoul would take, are refused as well: "+4" is not a
  // count.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const std::size_t jobs = std::stoul(text);
  // Three digits still allow values out of range: "000" gives 0 and "257" is one too many, so both
  // are refused, while "008" passes as 8.
  if (jobs < 1 || jobs > kMostJobs) return std::nullopt;
  return jobs;
}

// The arguments beside an error are fresh defaults, so no half-filled request gets out.
ParsedArguments Error(std::string message) { return {CliArguments{}, std::move(message)}; }

// For commands that need nothing else: the caller returns this at once, past the checks for a
// FOLDER, a cell and a mode, and the empty error marks it as usable.
ParsedArguments CommandWithoutFolder(CliCommand command) {
  ParsedArguments request;
  request.arguments.command = command;
  return request;
}

// The mode options given, turned into the two operand boxes of the window.
std::string FillMode(const std::map<std::string, std::string>& given, batch::CommandInputs& in) {
  // Collects every mode present before judging, so that none, one and several can be told apart.
  // Each entry after the first two checks is also a key of `given`, which the lookups by modes[0]
  // further down rely on.
  std::vector<std::string> modes;
  // One half of the pair is enough to count as this mode. A lone --find then gets the message
  // about its missing partner instead of "no mode given".
  if (given.count("--find") || given.count("--replace")) modes.push_back("--find/--replace");
  if (given.count("--pairs")) modes.push_back("--pairs");
  // The map is walked in name order, so the message for two modes does not follow the command
  // line: "--set x --append y" is reported as "--append and --set".
  for (const auto& [name, op] : kClearAddModes) {
    if (given.count(name)) modes.push_back(name);
  }
  if (modes.empty())
    return "no mode given (--find/--replace, --pairs, --clear-all, --remove, --set, --prepend or "
           "--append)";
  // Names the first two modes only, even when three or more were given.
  if (modes.size() > 1) return "more than one mode given: " + modes[0] + " and " + modes[1];
  if (modes[0] == "--find/--replace") {
    // Presence is tested, not content: an empty --replace is accepted and stands for replacing by
    // nothing.
    if (!given.count("--find") || !given.count("--replace"))
      return "--find and --replace go together";
    in.findReplaceTicked = true;
    in.operand1 = given.at("--find");
    in.operand2 = given.at("--replace");
    return {};
  }
  if (modes[0] == "--pairs") {
    if (given.at("--pairs").empty()) return "--pairs needs a FILE";
    // The file stands in for both boxes; the first holds its name, so it is not empty.
    in.findReplaceTicked = true;
    // CompileFinds must look at the pairs file before it looks at this operand, or the file's name
    // would be searched for as text.
    in.operand1 = given.at("--pairs");
    in.operand2 = batch::kUnusedOperand;
    return {};
  }
  in.clearAddTicked = true;
  in.clearAddOp = kClearAddModes.at(modes[0]);
  // The option's text goes into the box the operation reads, as the window's would.
  const batch::OperandUse uses = batch::OperandsUsed(batch::ModifyMode::ClearAdd, in.clearAddOp);
  // A box the operation does not read gets the placeholder instead of the text. The lookup cannot
  // throw, because modes[0] came from a name found in `given`; a flag such as --clear-all has an
  // empty string there.
  in.operand1 = uses.operand1 ? given.at(modes[0]) : batch::kUnusedOperand;
  in.operand2 = uses.operand2 ? given.at(modes[0]) : batch::kUnusedOperand;
  return {};
}

// --regex, --ignore-case and --whole-cell: only where the mode finds a text.
std::string FillMatchOptions(const std::map<std::string, std::string>& given,
                             const batch::CommandInputs& in, text::MatchOptions& match) {
  // Reads what FillMode has just stored in `in`, so FillMode has to run first. With --set, for
  // example, neither test holds and --regex is refused.
  const bool finds = in.findReplaceTicked || in.clearAddOp == batch::ClearAddOp::RemoveText;
  for (const std::string& option : kMatchOptions) {
    if (given.count(option) && !finds) return option + " goes with --find, --pairs or --remove";
  }
  match.regex = given.count("--regex") > 0;
  match.ignoreCase = given.count("--ignore-case") > 0;
  match.wholeCell = given.count("--whole-cell") > 0;
  return {};
}

// --sheet: a name, "#N" or "*"; the first sheet without it.
std::string FillSheetChoice(const std::map<std::string, std::string>& given,
                            batch::CommandInputs& in) {
  // Without the option `in.sheets` is left untouched, so the default of CommandInputs decides.
  if (!given.count("--sheet")) return {};
  const auto choice = batch::ParseSheetChoice(given.at("--sheet"));
  if (!choice) return "--sheet takes a name, #N (N from 1) or *";
  in.sheets = *choice;
  return {};
}

// The scan's file-name pattern: --pattern, else that of --xlsx or the .xls default.
std::string FillFilePattern(const std::map<std::string, std::string>& given,
                            batch::CommandInputs& in) {
  // Both options choose the file names to scan, so neither is allowed to override the other
  // silently.
  if (given.count("--pattern") && given.count("--xlsx"))
    return "--pattern and --xlsx exclude each other";
  if (given.count("--pattern") && given.at("--pattern").empty()) return "--pattern needs a GLOB";
  // The pattern is filled in for a list as well as for a preview and a run, since all three scan
  // the folder.
  in.filePattern = given.count("--pattern") ? given.at("--pattern")
                   : given.count("--xlsx")  ? "*.xlsx"
                                            : "*.xls";
  return {};
}

// Why `position` is not one cell of the sheets the run treats; empty when it is. The
// window lets such a position run (every workbook then says it was not changed); a
// script is told at once.
std::string PositionProblem(const std::string& position, bool xlsx) {
  const workbook::GridSize grid = xlsx ? workbook::kXlsxGrid : workbook::kXlsGrid;
  // The first parse uses the real grid and settles the normal case. What follows only finds out
  // which message fits.
  if (workbook::ParseCellAddress(position, grid)) return {};
  // A grid far larger than any format's tells a mistyped position from one off the sheet.
  constexpr workbook::GridSize kAnyGrid{100000000, 100000000};
  const std::string quoted = "--cell \"" + position + "\": ";
  // Two outcomes: "XFD1" in an .xls run fails on the small grid but parses on the huge one, so it
  // is reported as outside the sheet; "hello" without a row number fails on both and is reported
  // as not one cell.
  if (!workbook::ParseCellAddress(position, kAnyGrid))
    return quoted + "not one cell (a column and a row, such as A2 or $B$7)";
  return quoted + "outside the sheet (the last cell of " +
         (xlsx ? ".xlsx is XFD1048576" : ".xls is IV65536") + ")";
}

// --undo [JOURNAL]: the journal in place of the FOLDER.
ParsedArguments ParseUndo(const std::map<std::string, std::string>& given,
                          const std::vector<std::string>& positional, CliArguments out) {
  // Every option is checked against the undo set before anything is stored, so a mode or --cell
  // given with --undo is an error and not quietly dropped.
  for (const auto& [name, value] : given) {
    if (!kUndoOptions.count(name)) return Error(name + " does not go with --undo");
  }
  if (positional.size() > 1) return Error("--undo takes one JOURNAL at most");
  out.command = CliCommand::Undo;
  // An empty journal is a valid result here: it asks for the latest run.
  out.journal = positional.empty() ? std::string() : positional[0];
  out.json = given.count("--json") > 0;
  out.environment.dryRun = given.count("--dry-run") > 0;
  out.environment.skipOfficeCheck = given.count("--no-office-check") > 0;
  if (given.count("--move-out-dir")) out.environment.moveOutFolder = given.at("--move-out-dir");
  return {std::move(out), {}};
}

}  // namespace

const char* UsageText() {
  return "usage:\n"
         "  tessaly-cli [OPTIONS] --cell POS MODE FOLDER      run the batch\n"
         "  tessaly-cli --list [--xlsx] FOLDER                 list the workbooks (pre-read)\n"
         "  tessaly-cli --preview [--xlsx] --cell POS FOLDER   show each workbook's cell value\n"
         "  tessaly-cli --undo [JOURNAL]                       undo a run (default: the latest)\n"
         "MODE (exactly one):\n"
         "  --find TEXT --replace TEXT   replace every occurrence of TEXT\n"
         "  --pairs FILE                 replace by every pair of FILE, one after another\n"
         "  --clear-all                  empty the cell\n"
         "  --remove TEXT                remove every occurrence of TEXT\n"
         "  --set TEXT                   replace the whole content by TEXT\n"
         "  --prepend TEXT               put TEXT in front of the content\n"
         "  --append TEXT                put TEXT behind the content\n"
         "MATCHING (with --find, --pairs and --remove):\n"
         "  --regex              TEXT is a regular expression (PCRE2, Unicode); the replacement\n"
         "                       may hold $1..$99, ${name} and $$ (a dollar sign)\n"
         "  --ignore-case        match whatever the case (Unicode: Ä/ä, Ａ/ａ, Σ/σ)\n"
         "  --whole-cell         match only the cell's whole text, which becomes the replacement\n"
         "  A regular expression that runs into its match limits leaves the workbook unchanged\n"
         "  with the line 【匹配超出限制未修改】.\n"
         "OPTIONS:\n"
         "  --cell POS           the cell to treat, such as A2; give it again for more cells\n"
         "  --sheet S            the sheet: its name (exact), #N for the N-th in tab order (#1,\n"
         "                       the first, by default) or * for every worksheet\n"
         "  --xlsx               scan *.xlsx instead of *.xls\n"
         "  --pattern GLOB       scan the file names GLOB matches ('*', '?', any case) instead\n"
         "  --backup             keep each changed workbook's untouched file (desktop/备份文件夹)\n"
         "  --move-out           move each changed workbook out of FOLDER (desktop/移出文件夹)\n"
         "  --backup-dir DIR     back up into DIR, not the desktop folder (implies --backup)\n"
         "  --move-out-dir DIR   move out into DIR, not the desktop folder (implies --move-out)\n"
         "  --dry-run            decide every line, change no file\n"
         "  --json               print one JSON array instead of the lines, an object per\n"
         "                       target cell with its \"sheet\" and \"cell\"\n"
         "  --no-office-check    run even while a spreadsheet program runs\n"
         "  --jobs N             treat up to N workbooks at once (default: the cores; 1: one\n"
         "                       after another); the lines and files are the same either way\n"
         "  --journal FILE       record the changed cells in FILE instead of\n"
         "                       $XDG_STATE_HOME/tessaly/runs/ (~/.local/state/tessaly/runs/)\n"
         "  --no-journal         record none (the run cannot be undone)\n"
         "  --report FILE.csv    also write each target's result into a new CSV file (UTF-8)\n"
         "UNDO: puts back every cell the journal's run changed, the last first, where the\n"
         "  workbook is still the file the run saved or the cell still holds the new text;\n"
         "  a cell changed again since is left, with 【已被再次修改未恢复】. Takes --dry-run,\n"
         "  --json, --report, --no-office-check and --move-out-dir (where moved-out workbooks\n"
         "  are looked for besides the recorded path).\n"
         "  --help               print this text\n"
         "  --version            print the program's version\n"
         "An option's value may also follow it after '=' (--cell=A2); '--' ends the options.\n"
         "The pairs FILE is UTF-8 text, one FIND<TAB>REPLACE a line (LF or CR LF); empty lines\n"
         "and lines starting with '#' are skipped; the matching options apply to every pair.\n"
         "Examples:\n"
         "  tessaly-cli --cell A2 --regex --find '(\\d+)年(\\d+)月' --replace '$1-$2' 报表\n"
         "  tessaly-cli --cell A2 --regex --find '(?<n>\\d+)元' --replace '$$${n}' 报表\n"
         "  tessaly-cli --cell B3 --ignore-case --find 'ｋｇ' --replace 'kg' 报表\n"
         "  tessaly-cli --cell A1 --whole-cell --find 待定 --replace 已定 报表\n"
         "  tessaly-cli --cell A2 --pairs 替换表.txt --pattern '*.xls*' 报表\n"
         "  tessaly-cli --sheet 汇总 --cell B2 --cell B3 --set 0 报表\n"
         "  tessaly-cli --sheet '*' --cell A1 --append ' (已审)' 报表\n"
         "Output: one line per workbook on stdout, path TAB result; messages on stderr.\n"
         "With several cells or --sheet '*', a line per target cell comes first,\n"
         "path TAB SHEET!CELL TAB result, then the workbook's own line (its file steps).\n"
         "A workbook without the sheet gets 【找不到工作表】 and is unchanged.\n"
         "Exit status: 0 all treated, 1 a workbook failed, 2 usage error or refused start,\n"
         "130 stopped by Ctrl-C (143 SIGTERM, 129 SIGHUP) after the workbooks being treated,\n"
         "255 program fault or output not written.\n";
}

// Stops at the first problem. Faults in a single word, such as an unknown option, turn up in the
// loop and so come before conflicts between options, which are looked at after it.
ParsedArguments ParseArguments(const std::vector<std::string>& args) {
  // Maps each option to its value, or to an empty string for a flag. Code below therefore tests
  // presence with count() and calls at() only for options known to be there.
  std::map<std::string, std::string> given;
  std::vector<std::string> cells;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // Help wins over all later words, which stay unread. After "--" the same word is an ordinary
    // positional argument.
    if (!optionsEnded && arg == "-h") return CommandWithoutFolder(CliCommand::Help);
    // "--cell=A2" is "--cell A2".
    std::optional<std::string> attached;
    // Only the first '=' splits: "--find=a=b" gives --find the value "a=b". "--set=" attaches an
    // empty value, which is not the same as a missing one.
    if (const std::size_t equals = arg.find('=');
        !optionsEnded && arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      attached = arg.substr(equals + 1);
      arg.resize(equals);
    }
    // Words with a single dash are positional too, not unknown options: "-x 报表" ends in "more than
    // one FOLDER given".
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positional.push_back(args[i]);
    } else if (arg == "--") {
      // The marker itself is not stored. A second "--" is positional, because the branch above
      // catches it once the options have ended.
      optionsEnded = true;
    } else if (kValueOptions.count(arg)) {
      if (!attached && i + 1 >= args.size()) return Error(arg + " needs a value");
      // The next word is taken whatever it looks like, so "--set --json" sets the text "--json"
      // and turns no JSON on. The increment keeps the loop from reading that word again as an
      // argument.
      const std::string value = attached ? *attached : args[++i];
      // Several cells may be given; every other option once.
      if (arg == "--cell") cells.push_back(value);
      // Repeating a value option is refused even with the same value, since one of the two would
      // have to be dropped.
      if (given.count(arg) && arg != "--cell") return Error(arg + " given twice");
      // For a repeated --cell, emplace keeps the first value. The map then only tells that a cell
      // was given; `cells` holds all of them in order.
      given.emplace(arg, value);
    } else if (attached && arg == "--undo") {
      // Has to come before the check for flags with a value, because --undo is in kFlagOptions.
      // Both spellings now look alike to ParseUndo, so "--undo=a b" counts as two journals and is
      // refused.
      given[arg] = {};
      positional.push_back(*attached);  // --undo=JOURNAL
    } else if (attached && kFlagOptions.count(arg)) {
      return Error(arg + " takes no value");
    } else if (kFlagOptions.count(arg)) {
      // Returns during the loop, so only words further left can still cause an error: "--help
      // --bogus" gives the help, "--bogus --help" the error.
      if (arg == "--help") return CommandWithoutFolder(CliCommand::Help);
      if (arg == "--version") return CommandWithoutFolder(CliCommand::Version);
      // A repeated flag just stores the same empty string again, so it is no error.
      given[arg] = {};
    } else {
      return Error("unknown option " + arg);
    }
  }

  CliArguments out;
  // Handled before the undo branch because `out` is moved into ParseUndo, which does not fill the
  // report itself.
  if (given.count("--report")) {
    if (given.at("--report").empty()) return Error("--report needs a FILE");
    out.report = given.at("--report");
  }
  if (given.count("--undo")) return ParseUndo(given, positional, std::move(out));
  if (given.count("--list") && given.count("--preview"))
    return Error("--list and --preview exclude each other");
  if (given.count("--list")) out.command = CliCommand::List;
  if (given.count("--preview")) out.command = CliCommand::Preview;
  // Run is the default command, so a different value here means --list or --preview was given.
  // Options that would have no effect are refused by name rather than ignored.
  if (out.command != CliCommand::Run) {
    const std::set<std::string>& allowed =
        out.command == CliCommand::List ? kListOptions : kPreviewOptions;
    for (const auto& [name, value] : given) {
      if (!allowed.count(name))
        return Error(name + " does not go with " +
                     (out.command == CliCommand::List ? "--list" : "--preview"));
    }
  }
  // Exactly one FOLDER is needed. An unquoted name with a space arrives as two words and is
  // stopped here.
  if (positional.size() != 1)
    return Error(positional.empty() ? "no FOLDER given" : "more than one FOLDER given");
  out.folder = positional[0];
  out.json = given.count("--json") > 0;

  batch::CommandInputs& in = out.inputs;
  if (std::string error = FillFilePattern(given, in); !error.empty()) return Error(error);
  // A list reads no cell, so it skips the position and sheet checks; a preview and a run need
  // both.
  if (out.command != CliCommand::List) {
    if (!given.count("--cell")) return Error("--cell POS is needed");
    // `cells` cannot be empty here: the option is in the map only if a value was pushed for it.
    // The first cell goes into the single position field, the others into the extra ones.
    in.position = cells.front();
    in.morePositions.assign(cells.begin() + 1, cells.end());
    // A pattern may take workbooks of either format: the larger grid holds for it.
    const bool xlsxGrid = given.count("--xlsx") > 0 || given.count("--pattern") > 0;
    // Every cell is checked before anything starts, so a mistyped third --cell stops the whole run
    // and not just that target.
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // An empty first position is the start command's own check, with its own message.
      if (i == 0 && cells[i].empty()) continue;
      if (std::string problem = PositionProblem(cells[i], xlsxGrid); !problem.empty())
        return Error(problem);
    }
    if (std::string error = FillSheetChoice(given, in); !error.empty()) return Error(error);
  }
  if (out.command == CliCommand::Run) {
    // This order matters: FillMatchOptions judges by the mode that FillMode stores.
    if (std::string error = FillMode(given, in); !error.empty()) return Error(error);
    if (std::string error = FillMatchOptions(given, in, out.match); !error.empty())
      return Error(error);
    // Not empty when given, since FillMode has already refused an empty name; CompileFinds takes
    // an empty pairsFile to mean that there is none.
    if (given.count("--pairs")) out.pairsFile = given.at("--pairs");
    batch::CommandEnvironment& env = out.environment;
    // An empty folder would silently mean the desktop one.
    for (const char* option : {"--backup-dir", "--move-out-dir"}) {
      if (given.count(option) && given.at(option).empty())
        return Error(std::string(option) + " needs a folder");
    }
    if (given.count("--backup-dir")) env.backupFolder = given.at("--backup-dir");
    if (given.count("--move-out-dir")) env.moveOutFolder = given.at("--move-out-dir");
    // Naming a folder is enough to switch the step on, so --backup-dir works without --backup, and
    // --move-out-dir likewise.
    in.backup = given.count("--backup") || given.count("--backup-dir");
    in.moveOut = given.count("--move-out") || given.count("--move-out-dir");
    env.dryRun = given.count("--dry-run") > 0;
    env.skipOfficeCheck = given.count("--no-office-check") > 0;
    // The default is set first and replaced only by a valid --jobs; a bad number ends the parse
    // instead of falling back to it.
    env.jobs = batch::DefaultJobs();
    if (given.count("--jobs")) {
      const std::optional<std::size_t> jobs = JobCount(given.at("--jobs"));
      if (!jobs) return Error("--jobs needs a number from 1 to " + std::to_string(kMostJobs));
      env.jobs = *jobs;
    }
    if (given.count("--journal") && given.count("--no-journal"))
      return Error("--journal and --no-journal exclude each other");
    // An empty journal field means that no file was chosen, so an empty value would quietly pick
    // the default place.
    if (given.count("--journal") && given.at("--journal").empty())
      return Error("--journal needs a FILE");
    if (given.count("--journal")) out.journal = given.at("--journal");
    out.noJournal = given.count("--no-journal") > 0;
  } else if (given.count("--journal") || given.count("--no-journal") || given.count("--report")) {
    return Error("--journal, --no-journal and --report go with a run or --undo");
  }
  return {std::move(out), {}};
}

}  // namespace tessaly::cli
