#pragma once
// A cell's records exactly as the sheet holds them, taken out before an edit and put
// back later: the bytes a journal keeps so that a run can be undone.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/core/CellAddress.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/CellRecords.h"
#include "workbook/xls/SheetEdit.h"
#include "workbook/xls/SheetLayout.h"

namespace tessaly::workbook::xls {

// The records of the cell at `where` (type, length and data each, as in the stream):
// a FORMULA with the STRING and CONTINUE records after it; a cell of a MULRK or
// MULBLANK as the RK or BLANK of that cell alone. Empty for a missing cell.
std::string StoredCellRecords(const std::vector<Record>& records, const CellLocation& where,
                              CellRef cell);

// The records of stored bytes when they are one cell of `cell` (not a MULRK or
// MULBLANK), a FORMULA followed only by its STRING and CONTINUE records; an empty list
// for the empty text; nullopt for anything else.
std::optional<std::vector<OwnedRecord>> ParseStoredCell(std::string_view stored, CellRef cell);

// Puts `stored` (from ParseStoredCell) in place of the cell at `where`, splitting a
// MULRK or MULBLANK and dropping a formula's followers as a write does; an empty list
// removes the cell's record (its ROW stays). Gives the records that changed place, as
// PutCell does; nullopt, with nothing changed, when the sheet's layout does not allow it.
std::optional<RecordSplice> PutStoredCell(std::vector<Record>& records,
                                          std::deque<std::string>& arena, const SheetLayout& layout,
                                          const CellLocation& where, CellRef cell,
                                          const std::vector<OwnedRecord>& stored);

}  // namespace tessaly::workbook::xls
