// The pairs file's lines and errors, and its pairs applied one after another.
#include <gtest/gtest.h>

#include <string>

#include "text/PairsFile.h"

namespace tessaly::text {
namespace {

constexpr MatchOptions kLiteral{};
constexpr MatchOptions kRegex{.regex = true};

// `pairs` is the number of pairs the parser must return; comments and empty lines do not count
// towards it.
struct GoodCase {
  const char* what;
  std::string content;
  MatchOptions options;
  std::size_t pairs;
  std::string text;
  MatchStatus status;
  std::string expected;
};

// In the first row `acd` becomes `bcd` by the first pair and `bed` by the second. The TAB in the
// comment line must not make a pair, and the CR before the LF must not end up in the replacement.
TEST(PairsFile, AppliesItsPairsInTurn) {
  const GoodCase cases[] = {
      {"comments, empty lines, CR LF", "a\tb\n# c\td\n\r\n\nc\te\r\n", kLiteral, 2, "acd",
       MatchStatus::Matched, "bed"},
      {"byte order mark, no final line end",
       "\xEF\xBB\xBF"
       "甲\t乙",
       kLiteral, 1, "甲方", MatchStatus::Matched, "乙方"},
      {"empty REPLACE removes", "x\t\n", kLiteral, 1, "axbx", MatchStatus::Matched, "ab"},
      {"the first TAB divides", "a\tb\tc\n", kLiteral, 1, "a", MatchStatus::Matched, "b\tc"},
      {"each pair sees the one before", "a\tb\nb\tc\n", kLiteral, 2, "a", MatchStatus::Matched,
       "c"},
      {"one pair matching is enough", "z\ty\na\tb\n", kLiteral, 2, "a", MatchStatus::Matched, "b"},
      {"no pair matching", "z\ty\nq\tr\n", kLiteral, 2, "a", MatchStatus::NoMatch, "a"},
      {"regular expressions", "(\\d+)\t<$1>\n", kRegex, 1, "7 и 8", MatchStatus::Matched,
       "<7> и <8>"},
      {"only comments", "# nothing\n", kLiteral, 0, "a", MatchStatus::NoMatch, "a"},
  };
  for (const GoodCase& c : cases) {
    const auto parsed = ParsePairsFile(c.content, c.options);
    const auto* pairs = std::get_if<std::vector<FindReplace>>(&parsed);
    if (!pairs) {
      ADD_FAILURE() << c.what << ": " << std::get<PairsFileError>(parsed).Describe();
      // There are no pairs to apply, so the row ends here and the next one runs.
      continue;
    }
    EXPECT_EQ(pairs->size(), c.pairs) << c.what;
    const ReplaceOutcome outcome = ApplyInTurn(*pairs, c.text);
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_EQ(outcome.text, c.expected) << c.what;
  }
}

struct BadCase {
  const char* what;
  std::string content;
  MatchOptions options;
  std::string described;  // the whole of Describe()
};

// Descriptions are compared whole, which pins the line number as well as the wording. Comments and
// empty lines count as lines. Positions differ in base: `not UTF-8 at byte 2` counts from one, as
// FF follows a single `a`, while pattern and reference offsets count from zero within FIND or
// REPLACE, so `(a` fails at 2, its end.
TEST(PairsFile, NamesTheLineOfAnError) {
  const BadCase cases[] = {
      {"no TAB", "a\tb\nnotab\n", kLiteral, "line 2: no TAB between FIND and REPLACE"},
      {"empty FIND", "# x\n\tb\n", kLiteral, "line 2: empty FIND"},
      {"invalid UTF-8", "# ok\n\na\xFF\tb\n", kLiteral, "line 3: not UTF-8 at byte 2"},
      {"lines counted across CR LF", "a\tb\r\n\r\nbad\r\n", kLiteral,
       "line 3: no TAB between FIND and REPLACE"},
      {"bad pattern", "ok\tfine\n(a\tb\n", kRegex,
       "line 2: FIND: missing closing parenthesis at offset 2"},
      {"bad reference", "(a)\t$2\n", kRegex,
       "line 1: REPLACE: reference to group 2, but the pattern has 1 groups at offset 0"},
  };
  for (const BadCase& c : cases) {
    const auto parsed = ParsePairsFile(c.content, c.options);
    const auto* error = std::get_if<PairsFileError>(&parsed);
    if (!error) {
      ADD_FAILURE() << c.what << ": parsed";
      continue;
    }
    EXPECT_EQ(error->Describe(), c.described) << c.what;
  }
}

// The first pair succeeds and turns the leading `a` into `b`; the second then runs away on 5001
// letters before the `!`. The expected text still starts with `a`, so the finished work of earlier
// pairs must be dropped too when a later one hits the limit.
TEST(PairsFile, LimitHitLeavesTheTextAsGiven) {
  const auto parsed = ParsePairsFile("a\tb\n(b+)+$\tc\n", kRegex);
  const auto* pairs = std::get_if<std::vector<FindReplace>>(&parsed);
  ASSERT_NE(pairs, nullptr);
  const std::string text = "a" + std::string(5000, 'b') + "!";
  const ReplaceOutcome outcome = ApplyInTurn(*pairs, text);
  EXPECT_EQ(outcome.status, MatchStatus::LimitHit);
  EXPECT_EQ(outcome.text, text);
}

}  // namespace
}  // namespace tessaly::text
