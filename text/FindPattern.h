#pragma once
// One compiled FIND text: a literal or a PCRE2 regular expression (UTF, Unicode
// properties), optionally case-insensitive (Unicode case folding, for literals too) and
// optionally matching only the whole text. Matching is bounded, so a pattern that
// backtracks without end gives up with LimitHit instead of stalling a run.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessaly::text {

class Replacement;

struct MatchOptions {
  bool regex = false;       // FIND is a regular expression, REPLACE may refer to its groups
  bool ignoreCase = false;  // letters match whatever their case
  bool wholeCell = false;   // FIND must match the whole text, which becomes REPLACE
};

// How far one match attempt may go: PCRE2's match limit (backtracking steps) and depth
// limit (nested backtracking points, which is also what bounds its memory).
struct MatchLimits {
  std::uint32_t match = 1'000'000;
  std::uint32_t depth = 100'000;
};

// Why a FIND or REPLACE text cannot be used: a description (the library's own for a bad
// regular expression) and the byte offset in that text where it applies.
struct PatternError {
  std::string description;
  std::size_t offset = 0;

  // "missing closing parenthesis at offset 4"
  std::string Describe() const { return description + " at offset " + std::to_string(offset); }
};

enum class MatchStatus {
  NoMatch,
  Matched,
  LimitHit,  // a match attempt ran into its limits; nothing is known about the text
};

struct ReplaceOutcome {
  MatchStatus status = MatchStatus::NoMatch;
  std::string text;  // the new text when Matched; the text as it was otherwise
};

class FindPattern {
 public:
  static std::variant<FindPattern, PatternError> Compile(std::string_view find,
                                                         MatchOptions options,
                                                         MatchLimits limits = {});

  // Replaces every match, left to right and without overlap (the replacement is not
  // scanned again); with wholeCell, the one match of the whole text. A regular
  // expression that matches the empty text matches between characters too.
  ReplaceOutcome ReplaceAll(std::string_view text, const Replacement& replacement) const;

  bool IsRegex() const { return options_.regex; }
  // The number of capturing groups (0 for a literal), and the number of a named group.
  int GroupCount() const;
  std::optional<int> GroupNumber(std::string_view name) const;

 private:
  struct Compiled;
  FindPattern(std::string find, MatchOptions options, std::shared_ptr<const Compiled> compiled);

  ReplaceOutcome ReplaceLiteral(std::string_view text, const Replacement& replacement) const;
  ReplaceOutcome ReplaceMatches(std::string_view text, const Replacement& replacement) const;

  std::string find_;
  MatchOptions options_;
  // Null for a case-sensitive literal, which the code-page-aware text operations match
  // exactly as a plain find always has; shared, so that copies of a pattern are cheap.
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace tessaly::text
