#pragma once
// Where the parts of one sheet substream lie in the record list: INDEX, DIMENSIONS and
// the row blocks (ROW records, then the cells of those rows, then a DBCELL where the
// producer writes one).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workbook/xls/BiffRecords.h"

namespace tessaly::workbook::xls {

inline constexpr std::size_t kNone = std::string::npos;

// Record indices of one block, 32 bits each: some producers make every row a block of
// its own, and a large sheet has tens of thousands of them.
struct RowBlock {
  static constexpr std::uint32_t kNoDbCell = 0xFFFFFFFF;
  std::uint32_t rowsBegin = 0, rowsEnd = 0;    // ROW records [begin, end)
  std::uint32_t cellsBegin = 0, cellsEnd = 0;  // cell records and what follows a FORMULA
  std::uint32_t dbCell = kNoDbCell;
  bool HasDbCell() const { return dbCell != kNoDbCell; }
  friend bool operator==(const RowBlock&, const RowBlock&) = default;
};

struct SheetLayout {
  std::size_t bof = 0, eof = 0;
  std::size_t index = kNone, dimensions = kNone, defColWidth = kNone, defaultRowHeight = kNone;
  std::vector<RowBlock> blocks;
  std::vector<std::size_t> colInfos;
  std::vector<std::size_t> arrays;       // ARRAY and TABLE records
  std::vector<std::size_t> mergedCells;  // MERGEDCELLS records
  // DBCELLs that follow no ROW: gnumeric writes one for a sheet without rows and lists
  // it in INDEX.
  std::vector<std::size_t> rowlessDbCells;
  bool HasDbCells() const;
  friend bool operator==(const SheetLayout&, const SheetLayout&) = default;
};

// nullopt when the substream has no EOF or a ROW record is too short.
std::optional<SheetLayout> ScanSheet(const std::vector<Record>& records, std::size_t bof);

// An edit of the record list: the records [begin, oldEnd) were replaced by those now at
// [begin, newEnd).
struct RecordSplice {
  std::size_t begin = 0, oldEnd = 0, newEnd = 0;
  std::ptrdiff_t Delta() const {
    return static_cast<std::ptrdiff_t>(newEnd) - static_cast<std::ptrdiff_t>(oldEnd);
  }
};

// The layout `before` of a substream after `splice` was made to `records`: equal to what
// ScanSheet gives for the records now, found by scanning only from the block the splice
// touches to the first place where the walk is in step with the one that gave `before`
// again; the rest moves by the splice's size. nullopt as ScanSheet gives it.
std::optional<SheetLayout> LayoutAfterSplice(const std::vector<Record>& records,
                                             const SheetLayout& before, RecordSplice splice);

// The row number of a ROW record.
std::uint16_t RowNumber(const Record& row);

}  // namespace tessaly::workbook::xls
