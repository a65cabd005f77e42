#pragma once
// The finds of a run as the command line's matching options and --pairs ask for them,
// compiled once before the run, so that a bad pattern is a usage error, not a line per
// workbook.

#include <string>
#include <variant>
#include <vector>

#include "app/cli/CliArguments.h"
#include "text/FindReplace.h"

namespace tessaly::cli {

// The pairs of --pairs, or the one find of --find/--replace or --remove compiled with the
// matching options; empty when neither asks for more than the plain text. Else why not:
// "--find: missing closing parenthesis at offset 4", "--pairs 表.txt: line 3: empty FIND".
std::variant<std::vector<text::FindReplace>, std::string> CompileFinds(const CliArguments& args);

}  // namespace tessaly::cli
