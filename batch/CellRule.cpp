/*
 * Decides what a cell's text becomes and which result line tells of it, without touching a
 * workbook. CellRule::Make checks mode, operation and operands once, and supplies a plain find
 * when none was given; ApplyCellRule relies on those checks and branches on the mode, then on the
 * operation. Each branch ends in a CellOutcome that is changed, unchanged or stopped by the
 * matching limit.
 */
#include "batch/CellRule.h"

#include <array>
#include <utility>

namespace tessaly::batch {
namespace {

constexpr const char* kCrLf = "\r\n";

// One table serves the list of items, the way back from an item's text and the check in Make. An
// operation without an entry here is refused, as None is.
constexpr std::array<ClearAddItem, 5> kOpItems{{
    {ClearAddOp::ClearAll, "全部清除"},
    {ClearAddOp::RemoveText, "包含清除"},
    {ClearAddOp::SetText, "清除添加"},
    {ClearAddOp::Prepend, "前面添加"},
    {ClearAddOp::Append, "后面添加"},
}};

CellOutcome Changed(std::string newText, std::string resultLine) {
  return CellOutcome{true, std::move(newText), std::move(resultLine)};
}

CellOutcome Unchanged(std::string resultLine) {
  return CellOutcome{false, {}, std::move(resultLine)};
}

// Sets neither text nor line, so a caller has to look at limitHit before it uses the other fields.
CellOutcome LimitHit() {
  CellOutcome outcome;
  outcome.limitHit = true;
  return outcome;
}

CellOutcome ApplyFindReplace(const CellRule& rule, std::string_view current) {
  text::ReplaceOutcome replaced = text::ApplyInTurn(rule.Finds(), current);
  // Kept apart from no match: a search that hit its limit must not be reported as one that found
  // nothing.
  if (replaced.status == text::MatchStatus::LimitHit) return LimitHit();
  if (replaced.status == text::MatchStatus::NoMatch) {
    return Unchanged(std::string("【未符合不替换】") + kCrLf);
  }
  // The line of a changed workbook depends on its file steps: the caller builds it.
  return Changed(std::move(replaced.text), {});
}

CellOutcome ApplyRemoveText(const CellRule& rule, std::string_view current) {
  // Used only for the result line; what is removed is decided by the rule's finds.
  const std::string& clearText = rule.Operand1();
  text::ReplaceOutcome removed = text::ApplyInTurn(rule.Finds(), current);
  if (removed.status == text::MatchStatus::LimitHit) return LimitHit();
  if (removed.status == text::MatchStatus::NoMatch) {
    return Unchanged("【未发现到数据】： " + clearText + kCrLf);
  }
  return Changed(std::move(removed.text), "【清除数据中的】： " + clearText + kCrLf);
}

CellOutcome ApplyClearAdd(const CellRule& rule, std::string_view current) {
  const std::string& addText = rule.Operand2();
  // Apart from RemoveText, the operations do not compare with the current text: clearing an empty
  // cell, or setting the text it already holds, still counts as a change.
  switch (rule.Op()) {
    case ClearAddOp::ClearAll:
      return Changed({}, std::string("【数据清空】") + kCrLf);
    case ClearAddOp::RemoveText:
      return ApplyRemoveText(rule, current);
    case ClearAddOp::SetText:
      return Changed(addText, "【清空数据并添加】：" + addText + kCrLf);
    case ClearAddOp::Prepend:
      // The added text goes in as it is, with no separator: "A-" before "12" gives "A-12".
      return Changed(addText + std::string(current), "【原始数据前添加】：" + addText + kCrLf);
    case ClearAddOp::Append:
      return Changed(std::string(current) + addText, "【原始数据后添加】：" + addText + kCrLf);
    case ClearAddOp::None:
      break;
  }
  // Make refuses a rule without an operation; a rule cannot reach here.
  return Unchanged({});
}

// The find text matched as it stands, replaced by the replacement or, when clearing,
// by nothing.
text::FindReplace PlainFind(ModifyMode mode, const std::string& find,
                            const std::string& replacement) {
  // When clearing, the replacement passed in is ignored, so text left in the second operand cannot
  // end up in the cell.
  auto pair = text::CompileFindReplace(
      find, mode == ModifyMode::FindReplace ? replacement : std::string(), text::MatchOptions{});
  // A literal with its literal replacement always compiles.
  return std::get<text::FindReplace>(std::move(pair));
}

bool IsKnownOp(ClearAddOp op) {
  for (const auto& item : kOpItems) {
    if (item.op == op) return true;
  }
  return false;
}

}  // namespace

std::span<const ClearAddItem> ClearAddItems() { return kOpItems; }

OperandUse OperandsUsed(ModifyMode mode, ClearAddOp op) {
  // Find and replace needs both operands, so Make refuses an empty replacement; removing found
  // text is what RemoveText is for.
  if (mode == ModifyMode::FindReplace) return {true, true};
  // RemoveText uses only the first operand, SetText, Prepend and Append only the second, and
  // ClearAll neither.
  return {op == ClearAddOp::RemoveText,
          op == ClearAddOp::SetText || op == ClearAddOp::Prepend || op == ClearAddOp::Append};
}

ClearAddOp ClearAddOpFromItemText(std::string_view itemText) {
  for (const auto& item : kOpItems) {
    if (item.itemText == itemText) return item.op;
  }
  // An unknown text is no error here; Make refuses the None it yields in ClearAdd mode.
  return ClearAddOp::None;
}

CellRule::CellRule(ModifyMode mode, ClearAddOp op, std::string operand1, std::string operand2,
                   std::vector<text::FindReplace> finds)
    : mode_(mode),
      op_(op),
      operand1_(std::move(operand1)),
      operand2_(std::move(operand2)),
      finds_(std::move(finds)) {}

// Finds given by the caller are kept instead of one made from the first operand, yet that operand
// must still be filled where it is used.
std::optional<CellRule> CellRule::Make(ModifyMode mode, ClearAddOp op, std::string operand1,
                                       std::string operand2, std::vector<text::FindReplace> finds) {
  // With other mode values refused, ApplyCellRule can treat whatever is not FindReplace as
  // ClearAdd.
  if (mode != ModifyMode::FindReplace && mode != ModifyMode::ClearAdd) return std::nullopt;
  if (mode == ModifyMode::ClearAdd && !IsKnownOp(op)) return std::nullopt;
  const OperandUse uses = OperandsUsed(mode, op);
  // An operand the operation does not use may hold anything, empty or not.
  if (uses.operand1 && operand1.empty()) return std::nullopt;
  if (uses.operand2 && operand2.empty()) return std::nullopt;
  // The first operand is the find text wherever it is used.
  if (uses.operand1 && finds.empty()) finds.push_back(PlainFind(mode, operand1, operand2));
  // The moves come last, since the checks and PlainFind still read the operands.
  return CellRule(mode, op, std::move(operand1), std::move(operand2), std::move(finds));
}

CellOutcome ApplyCellRule(const CellRule& rule, std::string_view currentText) {
  if (rule.Mode() == ModifyMode::FindReplace) return ApplyFindReplace(rule, currentText);
  return ApplyClearAdd(rule, currentText);
}

// With both options set, both marks come before a single file name; with neither, the name is left
// out.
std::string FoundLine(FileOptions options, std::string_view fileName) {
  std::string line = "【发现替换】 ";
  if (options.backup) line += " 备份原件 ";
  if (options.moveOut) line += " 移出改件 ";
  if (options.backup || options.moveOut) line += fileName;
  line += kCrLf;
  return line;
}

}  // namespace tessaly::batch
