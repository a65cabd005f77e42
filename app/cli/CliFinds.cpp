/*
 * Compiles what the run has to find into a list of FindReplace objects, or returns the text of a
 * usage error. CompileFinds picks the source: the pairs file, the single find from the operands,
 * or an empty list.
 */
#include "app/cli/CliFinds.h"

#include <cstring>
#include <utility>

#include "platform/ReadFile.h"
#include "text/PairsFile.h"

namespace tessaly::cli {
namespace {

// Far beyond any list of pairs a person keeps; a larger file is taken for a mistake.
constexpr std::size_t kMaxPairsFileBytes = 64u << 20;

using Finds = std::variant<std::vector<text::FindReplace>, std::string>;

bool AnyMatchOption(text::MatchOptions match) {
  return match.regex || match.ignoreCase || match.wholeCell;
}

// Each failure text starts with the option and the path.
Finds PairsFileFinds(const std::string& path, text::MatchOptions match) {
  const std::string where = "--pairs " + path + ": ";
  const platform::FileContents file = platform::ReadRegularFile(path, kMaxPairsFileBytes);
  if (file.error != 0) return where + "cannot be read (" + std::strerror(file.error) + ")";
  auto pairs = text::ParsePairsFile(file.bytes, match);
  if (auto* error = std::get_if<text::PairsFileError>(&pairs)) return where + error->Describe();
  // An empty list would read as "no compiled finds" to the caller, so a file with only comments is
  // an error.
  if (std::get<std::vector<text::FindReplace>>(pairs).empty()) return where + "holds no pairs";
  return std::move(std::get<std::vector<text::FindReplace>>(pairs));
}

// --find with --replace, or --remove with nothing to put in its place.
Finds OperandFind(const batch::CommandInputs& in, text::MatchOptions match) {
  // Matching options are accepted only with a mode that finds, so without find/replace it must be
  // --remove.
  const bool removing = !in.findReplaceTicked;
  const std::string replacement = removing ? std::string() : in.operand2;
  auto pair = text::CompileFindReplace(in.operand1, replacement, match);
  if (auto* error = std::get_if<text::FindReplaceError>(&pair)) {
    // Blames the option the user typed: a bad pattern under --remove is reported as --remove, not
    // --find.
    const bool inFind = error->part == text::FindReplaceError::Part::Find;
    const char* option = inFind ? (removing ? "--remove" : "--find") : "--replace";
    return std::string(option) + ": " + error->error.Describe();
  }
  std::vector<text::FindReplace> finds;
  finds.push_back(std::move(std::get<text::FindReplace>(pair)));
  return finds;
}

}  // namespace

Finds CompileFinds(const CliArguments& args) {
  // Comes first because operand1 holds the file's name in this mode.
  if (!args.pairsFile.empty()) return PairsFileFinds(args.pairsFile, args.match);
  if (!AnyMatchOption(args.match)) return std::vector<text::FindReplace>{};
  return OperandFind(args.inputs, args.match);
}

}  // namespace tessaly::cli
