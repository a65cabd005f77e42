#pragma once
// Putting one cell record into a sheet substream: over the cell's record, into a
// MULRK/MULBLANK that is split, or inserted into its row, a new row or a new row block.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "workbook/core/CellAddress.h"
#include "workbook/core/Error.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/CellRecords.h"
#include "workbook/xls/SheetLayout.h"

namespace tessaly::workbook::xls {

struct CellLocation {
  std::size_t record = kNone;      // the record holding the cell
  std::size_t block = kNone;       // the block holding the cell's ROW
  std::size_t row = kNone;         // the ROW record
  bool cellsWithoutRow = false;    // cells of this row exist but no ROW record does
  std::size_t cellsBlock = kNone;  // then the block holding them
};
CellLocation LocateCell(const std::vector<Record>& records, const SheetLayout& layout,
                        CellRef cell);

// Refused for a shared-formula anchor or a cell inside an ARRAY or TABLE range.
Outcome CellIsWritable(const std::vector<Record>& records, const SheetLayout& layout, CellRef cell,
                       const CellLocation& where);
// Refuses a cell of a merged range other than its top-left one: no program shows what
// such a cell holds.
Outcome CellIsNotCovered(const std::vector<Record>& records, const SheetLayout& layout,
                         CellRef cell);

// The XF a new cell takes: its row's, when the row is formatted, else its column's, else
// the default cell XF.
std::uint16_t NewCellXf(const std::vector<Record>& records, const SheetLayout& layout,
                        const CellLocation& where, CellRef cell);

// Puts `cell` (a record for that row and column) into the sheet, updating ROW,
// DIMENSIONS and INDEX; new DBCELLs get their size here, their values when the stream
// is written. Gives the records that changed place (the data of ROW, DIMENSIONS and
// INDEX may change too, not their sizes); nullopt, with nothing changed, when the
// sheet's layout does not allow the insertion.
std::optional<RecordSplice> PutCell(std::vector<Record>& records, std::deque<std::string>& arena,
                                    const SheetLayout& layout, const CellLocation& where,
                                    CellRef cell, const OwnedRecord& record);

}  // namespace tessaly::workbook::xls
