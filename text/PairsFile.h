#pragma once
// The pairs file: UTF-8 text, one FIND<TAB>REPLACE pair a line (the first TAB divides;
// REPLACE may be empty), LF or CR LF line ends. Empty lines and lines starting with '#'
// are skipped; a UTF-8 byte order mark at the start is ignored.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/FindReplace.h"

namespace tessaly::text {

struct PairsFileError {
  int line = 0;  // 1-based
  std::string description;

  // "line 3: no TAB between FIND and REPLACE"
  std::string Describe() const { return "line " + std::to_string(line) + ": " + description; }
};

// Every pair of the file compiled with the same options, in the file's order.
std::variant<std::vector<FindReplace>, PairsFileError> ParsePairsFile(std::string_view content,
                                                                      MatchOptions options,
                                                                      MatchLimits limits = {});

}  // namespace tessaly::text
