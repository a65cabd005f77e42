/*
 * Checks how a CellRule is built and what it does to the text of one cell, using tables of cases
 * and without opening a workbook. A rule comes from CellRule::Make, which yields no value for a
 * combination it refuses. ApplyCellRule then takes the rule and the cell text and returns a
 * CellOutcome holding the changed flag, the new text, the result line and the limit flag. The
 * remaining tests pin the texts and order of the operation list, the operands each operation uses
 * and the line FoundLine builds. The expected strings are compared exactly, down to the spaces and
 * the closing CR LF.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "batch/CellRule.h"

namespace tessaly::batch {
namespace {

CellRule MustMake(ModifyMode mode, ClearAddOp op, std::string operand1, std::string operand2) {
  // value() throws on a refused rule, which fails the test.
  return CellRule::Make(mode, op, std::move(operand1), std::move(operand2)).value();
}

// One row of the table below: the rule's four inputs, the cell it is applied to and the expected
// outcome. A new row must give every field in this order, because the rows are filled by position.
struct RuleCase {
  const char* what;
  ModifyMode mode;
  ClearAddOp op;
  std::string operand1;
  std::string operand2;
  std::string cell;
  bool changed;
  // The whole cell text after the change, not just the inserted part. Rows with changed false
  // leave it empty, and it is not compared for them.
  std::string newText;
  // Compared in every row. It is empty when a find-and-replace succeeds, whereas a clear-and-add
  // rule gives a line whether or not it changed the cell.
  std::string line;
};

constexpr auto kFind = ModifyMode::FindReplace;
constexpr auto kClear = ModifyMode::ClearAdd;
constexpr auto kNone = ClearAddOp::None;

TEST(CellRule, ApplyGivesTextFlagAndLine) {
  // Matches are taken from the left and do not overlap: in "aaa" the find "aa" takes the first two
  // letters and leaves one, so the result is "ba". The flag reports that the rule applied, not
  // that the text differs, so replacing "x" with "x" still counts as changed. Operands an
  // operation does not use may hold any text, including none.
  const RuleCase cases[] = {
      {"case-sensitive", kFind, kNone, "abc", "x", "Abc", false, "", "【未符合不替换】\r\n"},
      {"left to right", kFind, kNone, "aa", "b", "aaa", true, "ba", ""},
      {"inserted text not rescanned", kFind, kNone, "a", "aa", "a-a", true, "aa-aa", ""},
      {"empty cell", kFind, kNone, "a", "b", "", false, "", "【未符合不替换】\r\n"},
      {"same replacement still changes", kFind, kNone, "x", "x", "axb", true, "axb", ""},
      {"op kept from the other mode is ignored", kFind, ClearAddOp::ClearAll, "1", "2", "121", true,
       "222", ""},
      // "中中": the bytes across the two characters are not an occurrence.
      {"across two characters", kFind, kNone, "\xAD\xE4", "x", "\xE4\xB8\xAD\xE4\xB8\xAD", false,
       "", "【未符合不替换】\r\n"},
      {"clear all on an empty cell", kClear, ClearAddOp::ClearAll, "本框不用填写数据",
       "本框不用填写数据", "", true, "", "【数据清空】\r\n"},
      {"clear all", kClear, ClearAddOp::ClearAll, "", "", "abc", true, "", "【数据清空】\r\n"},
      {"remove every occurrence", kClear, ClearAddOp::RemoveText, "12", "本框不用填写数据",
       "12-12-3", true, "--3", "【清除数据中的】： 12\r\n"},
      {"remove is case-sensitive", kClear, ClearAddOp::RemoveText, "abc", "本框不用填写数据", "ABC",
       false, "", "【未发现到数据】： abc\r\n"},
      {"remove across two characters", kClear, ClearAddOp::RemoveText, "\xAD\xE4", "",
       "\xE4\xB8\xAD\xE4\xB8\xAD", false, "", "【未发现到数据】： \xAD\xE4\r\n"},
      {"set text", kClear, ClearAddOp::SetText, "本框不用填写数据", "新", "旧", true, "新",
       "【清空数据并添加】：新\r\n"},
      {"set the same text still changes", kClear, ClearAddOp::SetText, "", "a", "a", true, "a",
       "【清空数据并添加】：a\r\n"},
      {"prepend", kClear, ClearAddOp::Prepend, "", "前", "x", true, "前x",
       "【原始数据前添加】：前\r\n"},
      {"prepend to an empty cell", kClear, ClearAddOp::Prepend, "", "前", "", true, "前",
       "【原始数据前添加】：前\r\n"},
      {"append", kClear, ClearAddOp::Append, "", "后", "x", true, "x后",
       "【原始数据后添加】：后\r\n"},
      {"append to an empty cell", kClear, ClearAddOp::Append, "", "后", "", true, "后",
       "【原始数据后添加】：后\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CellOutcome outcome =
        ApplyCellRule(MustMake(c.mode, c.op, c.operand1, c.operand2), c.cell);
    EXPECT_EQ(outcome.changed, c.changed);
    if (c.changed) {
      EXPECT_EQ(outcome.newText, c.newText);
    }
    EXPECT_EQ(outcome.resultLine, c.line);
  }
}

TEST(CellRule, LinesUseFullWidthBracketsAndColon) {
  // 【 E3 80 90, 】 E3 80 91, ： EF BC 9A, then one ASCII space where the line has one.
  const auto rule = MustMake(kClear, ClearAddOp::RemoveText, "z", "");
  // The escapes spell out the bytes, so the check does not depend on how the brackets and colon
  // look in an editor. A hex escape runs on through any hex digits after it; here each one is
  // followed by another escape, a Chinese character or a space, which ends it.
  EXPECT_EQ(ApplyCellRule(rule, "a").resultLine,
            "\xE3\x80\x90未发现到数据\xE3\x80\x91\xEF\xBC\x9A z\r\n");
}

text::FindReplace MustCompile(const std::string& find, const std::string& replace,
                              text::MatchOptions options) {
  // std::get throws when the variant holds something other than a FindReplace, so a pattern that
  // does not compile fails the test instead of being used.
  return std::get<text::FindReplace>(text::CompileFindReplace(find, replace, options));
}

// Finds compiled by the caller stand in for the operand texts; the lines stay the same.
TEST(CellRule, CompiledFindsTakeThePlaceOfTheFindText) {
  constexpr text::MatchOptions kRegex{.regex = true};
  constexpr text::MatchOptions kIgnoreCase{.ignoreCase = true};
  const struct {
    const char* what;
    ClearAddOp op;
    // Applied one after another, each to the result of the one before: "ab" becomes "bb" with the
    // first pair and "cc" with the second.
    std::vector<text::FindReplace> finds;
    std::string cell;
    // In the order changed, newText, resultLine, limitHit. The limit rows run a nested repeat over
    // 5000 letters followed by "!", where the match can only fail after a huge number of attempts.
    // Such a cell stays unchanged and has an empty line, which sets it apart from a plain miss.
    CellOutcome expected;
  } cases[] = {
      {"regex replace",
       kNone,
       {MustCompile("(\\d+)月", "$1 月", kRegex)},
       "共12月",
       {true, "共12 月", "", false}},
      {"regex without a match",
       kNone,
       {MustCompile("\\d", "x", kRegex)},
       "十二",
       {false, "", "【未符合不替换】\r\n", false}},
      {"pairs in turn",
       kNone,
       {MustCompile("a", "b", {}), MustCompile("b", "c", {})},
       "ab",
       {true, "cc", "", false}},
      {"remove ignoring case",
       ClearAddOp::RemoveText,
       {MustCompile("ÄB", "", kIgnoreCase)},
       "äbc",
       {true, "c", "【清除数据中的】： ÄB\r\n", false}},
      {"remove without a match",
       ClearAddOp::RemoveText,
       {MustCompile("x+", "", kRegex)},
       "abc",
       {false, "", "【未发现到数据】： ÄB\r\n", false}},
      {"limit hit",
       kNone,
       {MustCompile("(a+)+$", "x", kRegex)},
       std::string(5000, 'a') + "!",
       {false, "", "", true}},
      {"limit hit removing",
       ClearAddOp::RemoveText,
       {MustCompile("(a+)+$", "", kRegex)},
       std::string(5000, 'a') + "!",
       {false, "", "", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The table has no mode column: a row without an operation is a find-and-replace, any other a
    // clear-and-add.
    const ModifyMode mode = c.op == kNone ? kFind : kClear;
    // The first operand is "ÄB" in every row, even where the compiled find is "x+". That is how
    // the removal lines show that they quote the operand and not the pattern.
    const auto rule = CellRule::Make(mode, c.op, "ÄB", "本框不用填写数据", c.finds);
    ASSERT_TRUE(rule.has_value());
    const CellOutcome outcome = ApplyCellRule(*rule, c.cell);
    EXPECT_EQ(outcome.changed, c.expected.changed);
    // Unlike the first table, this compares the new text for unchanged cells too, so it must be
    // empty there.
    EXPECT_EQ(outcome.newText, c.expected.newText);
    EXPECT_EQ(outcome.resultLine, c.expected.resultLine);
    EXPECT_EQ(outcome.limitHit, c.expected.limitHit);
  }
}

TEST(CellRule, MakeRefusesBrokenInvariants) {
  struct Refused {
    const char* what;
    ModifyMode mode;
    ClearAddOp op;
    std::string operand1;
    std::string operand2;
  };
  // Each row breaks a single rule and keeps the rest valid, so a refusal can only come from the
  // fault its name gives.
  const Refused cases[] = {
      {"empty find text", kFind, kNone, "", "b"},
      {"empty replacement", kFind, kNone, "a", ""},
      {"clear-and-add without an operation", kClear, kNone, "a", "b"},
      {"unknown operation code", kClear, static_cast<ClearAddOp>(6), "a", "b"},
      {"empty clear text", kClear, ClearAddOp::RemoveText, "", "b"},
      {"empty add text", kClear, ClearAddOp::SetText, "a", ""},
      {"empty add text in front", kClear, ClearAddOp::Prepend, "a", ""},
      {"empty add text behind", kClear, ClearAddOp::Append, "a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(CellRule::Make(c.mode, c.op, c.operand1, c.operand2).has_value());
  }
}

// The item text must match in full: with a trailing space, the last case gives None, just as an
// empty text does.
TEST(CellRule, OpFromItemText) {
  EXPECT_EQ(ClearAddOpFromItemText("全部清除"), ClearAddOp::ClearAll);
  EXPECT_EQ(ClearAddOpFromItemText("包含清除"), ClearAddOp::RemoveText);
  EXPECT_EQ(ClearAddOpFromItemText("清除添加"), ClearAddOp::SetText);
  EXPECT_EQ(ClearAddOpFromItemText("前面添加"), ClearAddOp::Prepend);
  EXPECT_EQ(ClearAddOpFromItemText("后面添加"), ClearAddOp::Append);
  EXPECT_EQ(ClearAddOpFromItemText(""), ClearAddOp::None);
  EXPECT_EQ(ClearAddOpFromItemText("全部清除 "), ClearAddOp::None);
}

TEST(CellRule, TheOperationListInItsOrder) {
  std::vector<std::pair<ClearAddOp, std::string_view>> items;
  for (const ClearAddItem& item : ClearAddItems()) items.emplace_back(item.op, item.itemText);
  EXPECT_EQ(items, (std::vector<std::pair<ClearAddOp, std::string_view>>{
                       {ClearAddOp::ClearAll, "全部清除"},
                       {ClearAddOp::RemoveText, "包含清除"},
                       {ClearAddOp::SetText, "清除添加"},
                       {ClearAddOp::Prepend, "前面添加"},
                       {ClearAddOp::Append, "后面添加"}}));
}

// Matches what Make demands: an operand marked true here is one that is refused when empty.
TEST(CellRule, WhichOperandsEachOperationUses) {
  const struct {
    ModifyMode mode;
    ClearAddOp op;
    bool operand1;
    bool operand2;
  } cases[] = {
      {ModifyMode::FindReplace, ClearAddOp::None, true, true},
      {ModifyMode::ClearAdd, ClearAddOp::None, false, false},
      {ModifyMode::ClearAdd, ClearAddOp::ClearAll, false, false},
      {ModifyMode::ClearAdd, ClearAddOp::RemoveText, true, false},
      {ModifyMode::ClearAdd, ClearAddOp::SetText, false, true},
      {ModifyMode::ClearAdd, ClearAddOp::Prepend, false, true},
      {ModifyMode::ClearAdd, ClearAddOp::Append, false, true},
  };
  for (const auto& c : cases) {
    const OperandUse uses = OperandsUsed(c.mode, c.op);
    // The operation's number is added to the failure message, since these rows have no name to
    // trace.
    EXPECT_EQ(uses.operand1, c.operand1) << static_cast<int>(c.op);
    EXPECT_EQ(uses.operand2, c.operand2) << static_cast<int>(c.op);
  }
}

// The file name appears only when a backup or a move is asked for; otherwise the line ends in a
// space before CR LF. With both, the backup part comes first, and two spaces stand before each
// part.
TEST(CellRule, FoundLine) {
  EXPECT_EQ(FoundLine({}, "一月.xls"), "【发现替换】 \r\n");
  EXPECT_EQ(FoundLine({.backup = true}, "一月.xls"), "【发现替换】  备份原件 一月.xls\r\n");
  EXPECT_EQ(FoundLine({.moveOut = true}, "一月.xls"), "【发现替换】  移出改件 一月.xls\r\n");
  EXPECT_EQ(FoundLine({.backup = true, .moveOut = true}, "一月.xls"),
            "【发现替换】  备份原件  移出改件 一月.xls\r\n");
}

}  // namespace
}  // namespace tessaly::batch
