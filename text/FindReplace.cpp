/*
 * Builds a FIND/REPLACE pair from its two texts and runs a list of pairs over one text. Compiling
 * stops at the first text that fails and tells which one it was.
 */
#include "text/FindReplace.h"

#include <string>
#include <utility>

namespace tessaly::text {

std::variant<FindReplace, FindReplaceError> CompileFindReplace(std::string_view find,
                                                               std::string_view replace,
                                                               MatchOptions options,
                                                               MatchLimits limits) {
  auto pattern = FindPattern::Compile(find, options, limits);
  if (auto* error = std::get_if<PatternError>(&pattern)) {
    return FindReplaceError{FindReplaceError::Part::Find, std::move(*error)};
  }
  FindPattern& compiled = std::get<FindPattern>(pattern);
  // The replacement is parsed against the compiled pattern, so this must come before the pattern
  // is moved into the result.
  auto replacement = Replacement::Parse(replace, compiled);
  if (auto* error = std::get_if<PatternError>(&replacement)) {
    return FindReplaceError{FindReplaceError::Part::Replace, std::move(*error)};
  }
  return FindReplace{std::move(compiled), std::move(std::get<Replacement>(replacement))};
}

ReplaceOutcome ApplyInTurn(std::span<const FindReplace> pairs, std::string_view text) {
  std::string current(text);
  bool matched = false;
  for (const FindReplace& pair : pairs) {
    ReplaceOutcome step = pair.find.ReplaceAll(current, pair.replacement);
    // What earlier pairs replaced is dropped here, so the caller gets no half-changed text.
    if (step.status == MatchStatus::LimitHit)
      return ReplaceOutcome{MatchStatus::LimitHit, std::string(text)};
    if (step.status == MatchStatus::Matched) {
      matched = true;
      // The next pair sees this result: literal pairs a to b, then b to c, turn "a" into "c".
      current = std::move(step.text);
    }
  }
  return ReplaceOutcome{matched ? MatchStatus::Matched : MatchStatus::NoMatch, std::move(current)};
}

}  // namespace tessaly::text
