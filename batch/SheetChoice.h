#pragma once
// Which sheets of each workbook a run treats: the N-th in tab order ("#1", the first,
// whatever its kind, is what the window always treats), the one of an exact name, or
// every worksheet ("*": chart, dialog and macro sheets left out).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/core/WorkbookFile.h"

namespace tessaly::batch {

struct SheetChoice {
  enum class Kind { Position, Name, EveryWorksheet };
  Kind kind = Kind::Position;
  int position = 1;  // Position: 1-based, in tab order
  std::string name;  // Name: compared exactly
};

// "#N" (N from 1), "*", or any other non-empty text as a name; nullopt for the empty
// text and for '#' followed by digits that give no sheet ("#0").
std::optional<SheetChoice> ParseSheetChoice(std::string_view text);

struct ChosenSheet {
  int index = 1;     // 1-based tab position
  std::string name;  // empty when the workbook lists no sheets
};

// The sheets of a workbook with `sheets` (tab order) that the choice takes, in tab order;
// empty when it has none of them. The first sheet is taken even from a workbook that
// lists none, as the window does (its cell then reads empty and takes no write).
std::vector<ChosenSheet> ChooseSheets(const SheetChoice& choice,
                                      const std::vector<workbook::SheetInfo>& sheets);

}  // namespace tessaly::batch
