#pragma once
// The rules that turn one cell's text into its new text, the changed flag and the
// result line of the workbook.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/FindReplace.h"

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

// One entry of the operation list: the operation and the text the list shows for it.
struct ClearAddItem {
  ClearAddOp op;
  std::string_view itemText;
};

// The operations in the order the operation list shows them.
std::span<const ClearAddItem> ClearAddItems();

// The operation whose item text this is, or None.
ClearAddOp ClearAddOpFromItemText(std::string_view itemText);

// Which operand boxes a mode and operation take their texts from: find-and-replace uses
// both (find text, replacement); clear-and-add uses the clear text (operand1) for
// RemoveText and the add text (operand2) for SetText, Prepend and Append.
struct OperandUse {
  bool operand1 = false;
  bool operand2 = false;
};
OperandUse OperandsUsed(ModifyMode mode, ClearAddOp op);

// The mode with its two operands as the boxes hold them (see OperandsUsed), and the finds
// that find-and-replace and RemoveText apply to the cell.
class CellRule {
 public:
  // nullopt when the rule breaks its invariants: an operand the mode uses is empty, or
  // clear-and-add without an operation. `finds` are compiled by the caller (regular
  // expressions, case, whole cell, a pairs file) and applied in turn; left empty, the
  // find text with the replacement (or nothing, for RemoveText), matched as it stands.
  static std::optional<CellRule> Make(ModifyMode mode, ClearAddOp op, std::string operand1,
                                      std::string operand2,
                                      std::vector<text::FindReplace> finds = {});
  ModifyMode Mode() const { return mode_; }
  ClearAddOp Op() const { return op_; }
  const std::string& Operand1() const { return operand1_; }
  const std::string& Operand2() const { return operand2_; }
  const std::vector<text::FindReplace>& Finds() const { return finds_; }

 private:
  CellRule(ModifyMode mode, ClearAddOp op, std::string operand1, std::string operand2,
           std::vector<text::FindReplace> finds);
  ModifyMode mode_;
  ClearAddOp op_;
  std::string operand1_;
  std::string operand2_;
  std::vector<text::FindReplace> finds_;
};

struct CellOutcome {
  bool changed = false;
  std::string newText;     // meaningful when changed
  std::string resultLine;  // ends with CR LF; for a changed find-and-replace cell the line
                           // is FoundLine's, built by the caller after the file steps
  bool limitHit = false;   // a find ran into its match limits: unchanged, and the caller's
                           // line says so
};

CellOutcome ApplyCellRule(const CellRule& rule, std::string_view currentText);

// The file steps a run adds for each changed workbook, as its two option boxes say.
struct FileOptions {
  bool backup = false;   // "备份原始文件"
  bool moveOut = false;  // "移出修改文件"
};

// The line of a changed workbook in find-and-replace mode.
std::string FoundLine(FileOptions options, std::string_view fileName);

}  // namespace tessaly::batch
