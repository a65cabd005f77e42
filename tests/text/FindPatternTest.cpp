// Finds compiled as literals or regular expressions, with case folding, whole-text
// matching, group references in the replacement, and the limits that end runaway
// backtracking.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/FindReplace.h"

namespace tessaly::text {
namespace {

constexpr MatchOptions kLiteral{};
constexpr MatchOptions kRegex{.regex = true};
constexpr MatchOptions kIgnoreCase{.ignoreCase = true};
constexpr MatchOptions kRegexIgnoreCase{.regex = true, .ignoreCase = true};
constexpr MatchOptions kWhole{.wholeCell = true};
constexpr MatchOptions kWholeIgnoreCase{.ignoreCase = true, .wholeCell = true};
constexpr MatchOptions kWholeRegex{.regex = true, .wholeCell = true};

// Compiles one pair and takes the success out of the variant. An error is recorded with
// ADD_FAILURE, not ASSERT, because a fatal assertion cannot be used in a function that returns a
// value. The caller has to test the optional before using it.
std::optional<FindReplace> Compiled(const std::string& find, const std::string& replace,
                                    MatchOptions options, MatchLimits limits = {}) {
  auto pair = CompileFindReplace(find, replace, options, limits);
  if (auto* error = std::get_if<FindReplaceError>(&pair)) {
    ADD_FAILURE() << find << " / " << replace << ": " << error->error.Describe();
    return std::nullopt;
  }
  // `pair` is a local that is not const, so the compiled pattern can be moved out of it.
  return std::move(std::get<FindReplace>(pair));
}

struct ReplaceCase {
  const char* what;
  std::string find;
  std::string replace;
  MatchOptions options;
  std::string text;
  MatchStatus status;
  std::string expected;  // the text afterwards, whatever the status
};

// Checks the status and the resulting text together. A row without a match expects its input back
// unchanged, and the whole-cell rows match only when the pattern spans the text from its first to
// its last byte.
TEST(FindPattern, ReplacesEveryMatch) {
  // Some rows worth tracing: `$10$1` reads two digits first, so group 10 (`j`) comes before group
  // 1 (`a`), giving `ja`. For `a*` on `baac`, the empty match before `b`, the match `aa`, the
  // empty match right after it and the one at the end each give a `y`, hence `ybyycy`. With `a|ab`
  // on the whole cell `ab`, the first alternative stops short of the end, so the second has to be
  // tried.
  const ReplaceCase cases[] = {
      {"literal", "b", "x", kLiteral, "abcb", MatchStatus::Matched, "axcx"},
      {"literal, no match", "z", "x", kLiteral, "abc", MatchStatus::NoMatch, "abc"},
      {"literal takes $ as it is", "a", "$1", kLiteral, "abc", MatchStatus::Matched, "$1bc"},
      {"literal takes regex syntax as it is", "a.c", "x", kIgnoreCase, "abc a.c",
       MatchStatus::Matched, "abc x"},
      {"replacement not scanned again", "a", "aa", kRegex, "aa", MatchStatus::Matched, "aaaa"},
      {"groups", "(\\d+)-(\\d+)", "$2-$1", kRegex, "12-34 and 5-6", MatchStatus::Matched,
       "34-12 and 6-5"},
      {"$0 is the whole match", "\\d+", "[$0]", kRegex, "a1b22", MatchStatus::Matched, "a[1]b[22]"},
      {"two-digit group", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "$10$1", kRegex, "abcdefghij",
       MatchStatus::Matched, "ja"},
      {"braced number ends the digits", "(a)", "${1}1", kRegex, "a", MatchStatus::Matched, "a1"},
      {"named groups", "(?<year>\\d{4})-(?<month>\\d\\d)", "${month}/${year}", kRegex, "2024-05",
       MatchStatus::Matched, "05/2024"},
      {"unset group is empty", "(a)|(b)", "[$1$2]", kRegex, "ab", MatchStatus::Matched, "[a][b]"},
      {"$$ is a dollar sign", "(\\d+)", "$$$1", kRegex, "价 5", MatchStatus::Matched, "价 $5"},
      {"CJK pattern", "([一二三])月", "$1季", kRegex, "一月和三月", MatchStatus::Matched,
       "一季和三季"},
      {"Unicode property", "\\p{Han}+", "X", kRegex, "abc中文def", MatchStatus::Matched, "abcXdef"},
      {"\\w takes CJK letters", "\\w+", "W", kRegex, "数据 a1", MatchStatus::Matched, "W W"},
      {"empty matches between characters", "x*", "-", kRegex, "中文", MatchStatus::Matched,
       "-中-文-"},
      {"empty match after a match", "a*", "y", kRegex, "baac", MatchStatus::Matched, "ybyycy"},
      {"ill-formed byte in the text", "b", "x", kRegex, "a\377b", MatchStatus::Matched, "a\377x"},
      {"case-sensitive literal", "äö", "x", kLiteral, "ÄÖ", MatchStatus::NoMatch, "ÄÖ"},
      {"ignore case, umlauts", "äö", "x", kIgnoreCase, "ÄÖ und äö", MatchStatus::Matched,
       "x und x"},
      {"ignore case, full-width Latin", "ａｂｃ", "x", kIgnoreCase, "ＡＢＣ", MatchStatus::Matched,
       "x"},
      {"ignore case, Greek", "σοφια", "x", kIgnoreCase, "ΣΟΦΙΑ", MatchStatus::Matched, "x"},
      {"ignore case, final sigma", "Σ", "x", kIgnoreCase, "ς", MatchStatus::Matched, "x"},
      {"ignore case, regex", "ä+(Ö)", "<$1>", kRegexIgnoreCase, "ÄäÖö", MatchStatus::Matched,
       "<Ö>ö"},
      {"whole cell, literal", "abc", "x", kWhole, "abc", MatchStatus::Matched, "x"},
      {"whole cell, literal in a longer text", "abc", "x", kWhole, "abcd", MatchStatus::NoMatch,
       "abcd"},
      {"whole cell, ignore case", "ÄBC", "x", kWholeIgnoreCase, "äbc", MatchStatus::Matched, "x"},
      {"whole cell, ignore case in a longer text", "abc", "x", kWholeIgnoreCase, "ABC ",
       MatchStatus::NoMatch, "ABC "},
      {"whole cell, regex groups", "(\\d+)元", "$1 yuan", kWholeRegex, "25元", MatchStatus::Matched,
       "25 yuan"},
      {"whole cell, regex inside a longer text", "(\\d+)元", "$1 yuan", kWholeRegex, "共25元",
       MatchStatus::NoMatch, "共25元"},
      {"whole cell, alternative reaching the end", "a|ab", "x", kWholeRegex, "ab",
       MatchStatus::Matched, "x"},
      {"whole cell, no second match at the end", "a*", "y", kWholeRegex, "aa", MatchStatus::Matched,
       "y"},
      {"whole cell, empty match replaced once", "x*", "y", kWholeRegex, "", MatchStatus::Matched,
       "y"},
  };
  for (const ReplaceCase& c : cases) {
    const auto pair = Compiled(c.find, c.replace, c.options);
    // Compiled has already recorded the failure, so the remaining rows still run.
    if (!pair) continue;
    const ReplaceOutcome outcome = pair->find.ReplaceAll(c.text, pair->replacement);
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_EQ(outcome.text, c.expected) << c.what;
  }
}

// `offset` counts bytes from zero within the part at fault, not within both texts together. In
// `x$2` the dollar sign is at 1; in `(abc` the error is at 4, the end of the pattern.
struct ErrorCase {
  const char* what;
  std::string find;
  std::string replace;
  MatchOptions options;
  FindReplaceError::Part part;
  std::string description;  // a part of it
  std::size_t offset;
};

// The reference rows use patterns that compile, so the error can come only from the replacement.
// `$123` shows the digit limit: it is read as group 12 followed by a literal 3, and group 12 does
// not exist in `(a)`.
TEST(FindPattern, RefusesBadPatternsAndReferences) {
  using Part = FindReplaceError::Part;
  const ErrorCase cases[] = {
      {"unclosed group", "(abc", "", kRegex, Part::Find, "missing closing parenthesis", 4},
      {"unclosed class", "a[", "", kRegex, Part::Find, "missing terminating ]", 2},
      {"ill-formed UTF-8", "a\xFF", "", kIgnoreCase, Part::Find, "UTF-8 error", 1},
      {"group beyond the pattern's", "(a)", "x$2", kRegex, Part::Replace,
       "reference to group 2, but the pattern has 1 groups", 1},
      {"two digits at most", "(a)", "$123", kRegex, Part::Replace, "reference to group 12", 0},
      {"unknown name", "(?<n>a)", "${m}", kRegex, Part::Replace, "no group named \"m\"", 0},
      {"unclosed brace", "(a)", "${1", kRegex, Part::Replace, "missing } after ${", 0},
      {"lone dollar", "(a)", "5$", kRegex, Part::Replace, "$ must be followed", 1},
  };
  for (const ErrorCase& c : cases) {
    // Called directly and not through Compiled, which would count the expected error as a test
    // failure.
    const auto pair = CompileFindReplace(c.find, c.replace, c.options);
    const auto* error = std::get_if<FindReplaceError>(&pair);
    if (!error) {
      ADD_FAILURE() << c.what << ": compiled";
      // Without this the checks below would dereference a null pointer.
      continue;
    }
    EXPECT_EQ(error->part, c.part) << c.what;
    // Only a fragment is compared, so the message may say more around it without failing the row.
    EXPECT_NE(error->error.description.find(c.description), std::string::npos)
        << c.what << ": " << error->error.description;
    EXPECT_EQ(error->error.offset, c.offset) << c.what;
  }
}

// The `!` keeps `$` from matching after the letters, so each way of sharing the run between the
// inner and outer `+` can be tried in vain. The number of ways doubles with each letter, far too
// many for 5000 of them without a limit. The outcome must then carry the original text, not a
// partial result.
TEST(FindPattern, RunawayBacktrackingEndsWithTheLimit) {
  const std::string text = std::string(5000, 'a') + "!";
  const auto pair = Compiled("(a+)+$", "x", kRegex);
  // A fatal check, because the lines below dereference the optional.
  ASSERT_TRUE(pair);
  const ReplaceOutcome outcome = pair->find.ReplaceAll(text, pair->replacement);
  EXPECT_EQ(outcome.status, MatchStatus::LimitHit);
  EXPECT_EQ(outcome.text, text);
}

// Runs the same pattern on the same text twice, with only the depth limit differing. The group
// repeats 1000 times before reaching `!`, which is too deep for a limit of 50 but must fit within
// the defaults, so the second half guards against defaults that are too tight for ordinary long
// text.
TEST(FindPattern, DepthLimitEndsDeepMatches) {
  const std::string text = std::string(1000, 'a') + "!";
  // Only `depth` is set here; the other limits keep their defaults.
  const auto shallow = Compiled("(?:(a)|b)+!", "x", kRegex, MatchLimits{.depth = 50});
  const auto ordinary = Compiled("(?:(a)|b)+!", "x", kRegex);
  ASSERT_TRUE(shallow && ordinary);
  EXPECT_EQ(shallow->find.ReplaceAll(text, shallow->replacement).status, MatchStatus::LimitHit);
  EXPECT_EQ(ordinary->find.ReplaceAll(text, ordinary->replacement).status, MatchStatus::Matched);
}

}  // namespace
}  // namespace tessaly::text
