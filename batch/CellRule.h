#pragma once
// The rules that turn one cell's text into its new text, the changed flag and the
// result line of the workbook.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::batch {

enum class ModifyMode { FindReplace, ClearAdd };

// The clear-and-add operation picked in the operation list; None before the first pick.
enum class ClearAddOp : std::int16_t {
  None = 0,
  ClearAll = 1,    // "全部清除"
  RemoveText = 2,  // "包含清除"
  SetText = 3,     // "清除添加"
  Prepend = 4,     // "前面添加"
  Append = 5,      // "后面添加"
};

// The operation whose item text this is, or None.
ClearAddOp ClearAddOpFromItemText(std::string_view itemText);

// The mode with its two operands as the boxes hold them: find-and-replace uses both
// (find text, replacement); clear-and-add uses the clear text (operand1) for RemoveText
// and the add text (operand2) for SetText, Prepend and Append.
class CellRule {
 public:
  // nullopt when the rule breaks its invariants: an operand the mode uses is empty, or
  // clear-and-add without an operation.
  static std::optional<CellRule> Make(ModifyMode mode, ClearAddOp op, std::string operand1,
                                      std::string operand2);
  ModifyMode Mode() const { return mode_; }
  ClearAddOp Op() const { return op_; }
  const std::string& Operand1() const { return operand1_; }
  const std::string& Operand2() const { return operand2_; }

 private:
  CellRule(ModifyMode mode, ClearAddOp op, std::string operand1, std::string operand2);
  ModifyMode mode_;
  ClearAddOp op_;
  std::string operand1_;
  std::string operand2_;
};

struct CellOutcome {
  bool changed = false;
  std::string newText;     // meaningful when changed
  std::string resultLine;  // ends with CR LF; for a changed find-and-replace cell the line
                           // is FoundLine's, built by the caller after the file steps
};

CellOutcome ApplyCellRule(const CellRule& rule, std::string_view currentText);

// The line of a changed workbook in find-and-replace mode.
std::string FoundLine(bool backupOn, bool moveOutOn, std::string_view fileName);

}  // namespace tessaly::batch
