#pragma once
// What tessaly-cli was asked to do, from its arguments alone (it reads no settings file).

#include <string>
#include <vector>

#include "batch/Commands.h"
#include "text/FindPattern.h"

namespace tessaly::cli {

enum class CliCommand { Run, List, Preview, Undo, Help, Version };

struct CliArguments {
  CliCommand command = CliCommand::Run;
  std::string folder;
  bool json = false;
  // The window's inputs as the chosen options fill them, operand placeholders included.
  batch::CommandInputs inputs;
  batch::CommandEnvironment environment;
  // How --find, --remove and the pairs match (--regex, --ignore-case, --whole-cell).
  text::MatchOptions match;
  std::string pairsFile;  // --pairs FILE; empty: none
  // The run's journal: --journal FILE, else one in the journal folder; none with
  // --no-journal or --dry-run. With --undo: the journal to undo (empty: the latest).
  std::string journal;
  bool noJournal = false;
  std::string report;  // --report FILE.csv; empty: none
};

struct ParsedArguments {
  CliArguments arguments;
  std::string error;  // empty when the arguments are usable
};

ParsedArguments ParseArguments(const std::vector<std::string>& args);

// The usage text, one line per option.
const char* UsageText();

}  // namespace tessaly::cli
