#include "workbook/xls/SheetEdit.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/InParts.h"

namespace tessaly::workbook::xls {
namespace {

std::string_view Keep(std::deque<std::string>& arena, std::string data) {
  arena.push_back(std::move(data));
  return arena.back();
}

Record NewRecord(std::deque<std::string>& arena, std::uint16_t type, std::string data) {
  return Record{type, Keep(arena, std::move(data)), kNewRecord};
}

constexpr std::uint16_t kDefaultXf = 15;
constexpr std::uint16_t kDefaultRowHeight = 0x00FF;

std::uint16_t FirstRowOf(const std::vector<Record>& records, const RowBlock& block) {
  if (block.rowsBegin < block.rowsEnd) return RowNumber(records[block.rowsBegin]);
  for (std::size_t i = block.cellsBegin; i < block.cellsEnd; ++i) {
    if (IsCellRecord(records[i].type)) return Le16(records[i].data, 0);
  }
  return 0xFFFF;
}

// Where a cell of `cell` goes among a block's cells: before the first cell after it.
std::size_t CellInsertPosition(const std::vector<Record>& records, const RowBlock& block,
                               CellRef cell) {
  for (std::size_t i = block.cellsBegin; i < block.cellsEnd; ++i) {
    if (!IsCellRecord(records[i].type)) continue;
    const auto span = CellSpanOf(records[i]);
    if (!span) continue;
    if (span->row > cell.row || (span->row == cell.row && span->first > cell.column))
      return i > block.cellsBegin && records[i - 1].type == rt::kUncalced
                 ? i - 1
                 : i;  // not between the two
  }
  return block.cellsEnd;
}

// A range [first, end) of rows or columns; empty when end <= first.
struct Range {
  std::uint32_t first = 0, end = 0;
  bool Empty() const { return end <= first; }
  void Take(std::uint32_t value) {
    if (Empty()) {
      first = value, end = value + 1;
    } else {
      first = std::min(first, value), end = std::max(end, value + 1);
    }
  }
};

// The rows and columns the sheet's cells cover (of one row only, when `row` is given),
// so that a range a producer left empty still takes in the cells it has.
struct Extent {
  Range rows, columns;
};
Extent CellsExtent(const std::vector<Record>& records, const SheetLayout& layout,
                   const std::uint32_t* row) {
  Extent extent;
  for (const RowBlock& block : layout.blocks) {
    for (std::size_t i = block.cellsBegin; i < block.cellsEnd; ++i) {
      const auto span = IsCellRecord(records[i].type) ? CellSpanOf(records[i]) : std::nullopt;
      if (!span || (row && span->row != *row)) continue;
      extent.rows.Take(span->row);
      extent.columns.Take(span->first);
      extent.columns.Take(span->last);
    }
  }
  return extent;
}

// Widens a range stored as two integers (16 or 32 bits at `firstAt` and `endAt`) to hold
// `value`; an empty one first takes `cells`, what the existing cells cover.
void Widen(std::string& data, std::size_t firstAt, std::size_t endAt, bool wide,
           std::uint32_t value, Range cells) {
  const auto get = [&](std::size_t at) -> std::uint32_t {
    return wide ? Le32(data, at) : Le16(data, at);
  };
  const auto put = [&](std::size_t at, std::uint32_t v) {
    if (wide) {
      Put32(data, at, v);
    } else {
      Put16(data, at, static_cast<std::uint16_t>(v));
    }
  };
  Range range{get(firstAt), get(endAt)};
  if (range.Empty()) range = cells;
  range.Take(value);
  put(firstAt, range.first);
  put(endAt, range.end);
}

std::string NewRowData(std::uint16_t row, std::uint16_t column, std::uint16_t height) {
  std::string data(16, '\0');
  Put16(data, 0, row);
  Put16(data, 2, column);
  Put16(data, 4, static_cast<std::uint16_t>(column + 1));
  Put16(data, 6, height);
  Put16(data, 12, 0x0100);
  Put16(data, 14, kDefaultXf);
  return data;
}

std::uint16_t DefaultRowHeight(const std::vector<Record>& records, const SheetLayout& layout) {
  if (layout.defaultRowHeight == kNone || records[layout.defaultRowHeight].data.size() < 4)
    return kDefaultRowHeight;
  const std::uint16_t height = Le16(records[layout.defaultRowHeight].data, 2);
  return height != 0 && height < 0x8000 ? height : kDefaultRowHeight;
}

// The block a missing row joins: one holding a row of the same 32-row group, the last
// such block starting before the row.
std::size_t BlockForRow(const std::vector<Record>& records, const SheetLayout& layout,
                        std::uint32_t row) {
  std::size_t chosen = kNone;
  for (std::size_t b = 0; b < layout.blocks.size(); ++b) {
    const RowBlock& block = layout.blocks[b];
    bool sameGroup = false;
    for (std::size_t r = block.rowsBegin; r < block.rowsEnd; ++r)
      sameGroup = sameGroup || RowNumber(records[r]) / 32 == row / 32;
    if (!sameGroup) continue;
    if (chosen == kNone || FirstRowOf(records, block) < row) chosen = b;
  }
  return chosen;
}

// Whether the producer wrote no ROW record at all (some do not): cells stand alone.
bool SheetWithoutRows(const SheetLayout& layout) {
  if (layout.blocks.empty()) return false;
  for (const RowBlock& block : layout.blocks) {
    if (block.rowsBegin < block.rowsEnd) return false;
  }
  return true;
}

// In such a sheet, the run of cells a new row joins: the last one starting before it.
std::size_t CellRunForRow(const std::vector<Record>& records, const SheetLayout& layout,
                          std::uint32_t row) {
  std::size_t chosen = 0;
  for (std::size_t b = 0; b < layout.blocks.size(); ++b) {
    if (FirstRowOf(records, layout.blocks[b]) <= row) chosen = b;
  }
  return chosen;
}

// Over the cell's own record: a MULRK or MULBLANK is split around the cell; a formula
// takes its cached string and its UNCALCED mark with it.
RecordSplice ReplaceCell(std::vector<Record>& records, std::deque<std::string>& arena,
                         std::size_t at, CellRef cell, const Record& fresh) {
  const Record old = records[at];
  const auto column = static_cast<std::uint16_t>(cell.column);
  if (old.type == rt::kMulRk || old.type == rt::kMulBlank) {
    std::vector<Record> parts;
    for (const OwnedRecord& part : SplitMulRecord(old, column, true))
      parts.push_back(NewRecord(arena, part.type, part.data));
    parts.push_back(fresh);
    for (const OwnedRecord& part : SplitMulRecord(old, column, false))
      parts.push_back(NewRecord(arena, part.type, part.data));
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), parts.begin(), parts.end());
    return {at, at + 1, at + parts.size()};
  }
  records[at] = fresh;
  if (old.type != rt::kFormula) return {at, at + 1, at + 1};
  std::size_t end = at + 1;
  while (end < records.size() && IsFormulaFollower(records[end].type)) ++end;
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(at + 1),
                records.begin() + static_cast<std::ptrdiff_t>(end));
  if (at == 0 || records[at - 1].type != rt::kUncalced) return {at, end, at + 1};
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(at - 1));
  return {at - 1, end, at};
}

// Whether a new cell can go in: DIMENSIONS (and INDEX, when there is one) whole, and
// DIMENSIONS before the cell table, where inserting records does not move it; a file
// that keeps one after its cells is not written.
bool CanInsertCells(const std::vector<Record>& records, const SheetLayout& layout) {
  if (layout.dimensions == kNone || records[layout.dimensions].data.size() < 14) return false;
  if (!layout.blocks.empty() && layout.dimensions >= layout.blocks.front().rowsBegin) return false;
  return layout.index == kNone || records[layout.index].data.size() >= 16;
}

RecordSplice InsertAt(std::vector<Record>& records, std::size_t at, const Record& record) {
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), record);
  return {at, at, at + 1};
}

// The row has no ROW record: the cell goes in among the others, without one. Refused
// where DBCELLs would have to count a row that is not there.
std::optional<RecordSplice> InsertCellWithoutRow(std::vector<Record>& records,
                                                 const SheetLayout& layout,
                                                 const CellLocation& where, CellRef cell,
                                                 const Record& fresh) {
  if (layout.HasDbCells()) return std::nullopt;
  const std::size_t b =
      where.cellsWithoutRow ? where.cellsBlock : CellRunForRow(records, layout, cell.row);
  return InsertAt(records, CellInsertPosition(records, layout.blocks[b], cell), fresh);
}

// Into the row's place among its block's cells, the ROW widened over the new column.
RecordSplice InsertCellIntoRow(std::vector<Record>& records, std::deque<std::string>& arena,
                               const SheetLayout& layout, const CellLocation& where, CellRef cell,
                               const Record& fresh, const Extent& rowCells) {
  const RecordSplice splice =
      InsertAt(records, CellInsertPosition(records, layout.blocks[where.block], cell), fresh);
  std::string data(records[where.row].data);
  Widen(data, 2, 4, false, static_cast<std::uint16_t>(cell.column), rowCells.columns);
  records[where.row].data = Keep(arena, std::move(data));
  return splice;
}

// A new ROW in a block of the same 32-row group, in row order; refused when the block is
// full.
std::optional<RecordSplice> InsertRowIntoBlock(std::vector<Record>& records, const RowBlock& block,
                                               CellRef cell, const Record& newRow,
                                               const Record& fresh) {
  if (block.rowsEnd - block.rowsBegin >= 32) return std::nullopt;
  std::size_t rowAt = block.rowsEnd;
  for (std::size_t r = block.rowsBegin; r < block.rowsEnd; ++r) {
    if (RowNumber(records[r]) > cell.row) {
      rowAt = r;
      break;
    }
  }
  const std::size_t cellAt = CellInsertPosition(records, block, cell);
  InsertAt(records, cellAt, fresh);
  InsertAt(records, rowAt, newRow);
  return RecordSplice{rowAt, cellAt, cellAt + 2};
}

// A new block (ROW, cell, and a DBCELL where the sheet keeps them) before the first
// block starting after the row, else after the last block, else after DIMENSIONS.
RecordSplice InsertRowBlock(std::vector<Record>& records, std::deque<std::string>& arena,
                            const SheetLayout& layout, CellRef cell, const Record& newRow,
                            const Record& fresh) {
  std::size_t at = layout.dimensions + 1;
  bool placed = false;
  for (const RowBlock& block : layout.blocks) {
    if (FirstRowOf(records, block) > cell.row) {
      at = block.rowsBegin;
      placed = true;
      break;
    }
  }
  if (!placed && !layout.blocks.empty()) {
    const RowBlock& last = layout.blocks.back();
    at = last.HasDbCell() ? last.dbCell + 1 : last.cellsEnd;
  }
  std::vector<Record> added{newRow, fresh};
  const bool dbCells = layout.blocks.empty() ? layout.index != kNone : layout.HasDbCells();
  if (dbCells) added.push_back(NewRecord(arena, rt::kDbCell, std::string(6, '\0')));
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  return {at, at, at + added.size()};
}

// DIMENSIONS and INDEX widened over the new cell. They precede the cell table, so their
// indices did not move.
void WidenSheetRange(std::vector<Record>& records, std::deque<std::string>& arena,
                     const SheetLayout& layout, CellRef cell, const Extent& sheetCells) {
  const auto row = static_cast<std::uint16_t>(cell.row),
             column = static_cast<std::uint16_t>(cell.column);
  std::string dimensions(records[layout.dimensions].data);
  Widen(dimensions, 0, 4, true, row, sheetCells.rows);
  Widen(dimensions, 8, 10, false, column, sheetCells.columns);
  records[layout.dimensions].data = Keep(arena, std::move(dimensions));
  if (layout.index != kNone && layout.index < layout.dimensions) {
    std::string index(records[layout.index].data);
    Widen(index, 4, 8, true, row, sheetCells.rows);
    records[layout.index].data = Keep(arena, std::move(index));
  }
}

}  // namespace

namespace {

// LocateCell over the blocks [first, last), cellsWithoutRow telling only whether cells of
// the row were seen.
CellLocation LocateInBlocks(const std::vector<Record>& records, const SheetLayout& layout,
                            CellRef cell, std::size_t first, std::size_t last) {
  CellLocation where;
  for (std::size_t b = first; b < last; ++b) {
    const RowBlock& block = layout.blocks[b];
    for (std::size_t r = block.rowsBegin; r < block.rowsEnd; ++r) {
      if (RowNumber(records[r]) == cell.row && where.row == kNone) {
        where.row = r;
        where.block = b;
      }
    }
    for (std::size_t i = block.cellsBegin; i < block.cellsEnd; ++i) {
      // Every cell record starts with its row: the others are passed over unparsed.
      const Record& record = records[i];
      if (!IsCellRecord(record.type) ||
          (record.data.size() >= 2 && Le16(record.data, 0) != cell.row))
        continue;
      const auto span = CellSpanOf(record);
      if (!span || span->row != cell.row) continue;
      where.cellsWithoutRow = true;
      if (where.cellsBlock == kNone) where.cellsBlock = b;
      if (span->first <= cell.column && cell.column <= span->last && where.record == kNone)
        where.record = i;
    }
  }
  return where;
}

}  // namespace

CellLocation LocateCell(const std::vector<Record>& records, const SheetLayout& layout,
                        CellRef cell) {
  constexpr std::size_t kBlocksPerPart = 500;  // a block holds up to 32 rows of cells
  // A large sheet's blocks are searched in a few parts side by side; each finding is the
  // first part's that has one, as a walk from the first block would find it.
  const std::size_t count = layout.blocks.size();
  const std::size_t parts = PartsOf(count, kBlocksPerPart);
  std::mutex mutex;
  std::map<std::size_t, CellLocation> found;  // by the part's first block
  const bool searched = InParts(count, parts, 1, [&](std::size_t first, std::size_t last) {
    const CellLocation part = LocateInBlocks(records, layout, cell, first, last);
    const std::lock_guard<std::mutex> lock(mutex);
    found.emplace(first, part);
    return true;
  });
  if (!searched) found = {{0, LocateInBlocks(records, layout, cell, 0, count)}};
  CellLocation where;
  for (const auto& [first, part] : found) {
    if (where.row == kNone && part.row != kNone) {
      where.row = part.row;
      where.block = part.block;
    }
    if (where.cellsBlock == kNone) where.cellsBlock = part.cellsBlock;
    if (where.record == kNone) where.record = part.record;
    where.cellsWithoutRow = where.cellsWithoutRow || part.cellsWithoutRow;
  }
  where.cellsWithoutRow = where.cellsWithoutRow && where.row == kNone;
  return where;
}

Outcome CellIsWritable(const std::vector<Record>& records, const SheetLayout& layout, CellRef cell,
                       const CellLocation& where) {
  if (where.record != kNone && records[where.record].type == rt::kFormula &&
      where.record + 1 < records.size() && records[where.record + 1].type == rt::kShrFmla) {
    return Error::Make(ErrorCode::CannotWrite, "shared formula anchor");
  }
  for (std::size_t i : layout.arrays) {
    const std::string_view d = records[i].data;
    if (d.size() < 6)
      return Error::At(ErrorCode::Damaged, records[i].offset, "truncated ARRAY or TABLE record");
    const auto firstColumn = static_cast<std::uint8_t>(d[4]),
               lastColumn = static_cast<std::uint8_t>(d[5]);
    if (Le16(d, 0) <= cell.row && cell.row <= Le16(d, 2) && firstColumn <= cell.column &&
        cell.column <= lastColumn)
      return Error::Make(ErrorCode::CannotWrite, "cell inside an array formula or data table");
  }
  return {};
}

Outcome CellIsNotCovered(const std::vector<Record>& records, const SheetLayout& layout,
                         CellRef cell) {
  for (std::size_t i : layout.mergedCells) {
    const std::string_view d = records[i].data;
    if (d.size() < 2 || d.size() < 2 + 8 * std::size_t{Le16(d, 0)})
      return Error::At(ErrorCode::Damaged, records[i].offset, "truncated MERGEDCELLS record");
    for (std::size_t at = 2; at + 8 <= d.size(); at += 8) {
      const std::uint16_t firstRow = Le16(d, at), lastRow = Le16(d, at + 2);
      const std::uint16_t firstColumn = Le16(d, at + 4), lastColumn = Le16(d, at + 6);
      const bool inside = firstRow <= cell.row && cell.row <= lastRow &&
                          firstColumn <= cell.column && cell.column <= lastColumn;
      if (inside && (cell.row != firstRow || cell.column != firstColumn))
        return Error::Make(ErrorCode::CannotWrite, "covered cell of a merged range");
    }
  }
  return {};
}

std::uint16_t NewCellXf(const std::vector<Record>& records, const SheetLayout& layout,
                        const CellLocation& where, CellRef cell) {
  if (where.row != kNone) {
    const std::string_view row = records[where.row].data;
    if (Le16(row, 12) & 0x0080) return Le16(row, 14) & 0x0FFF;
  }
  for (std::size_t i : layout.colInfos) {
    const std::string_view d = records[i].data;
    if (d.size() >= 8 && Le16(d, 0) <= cell.column && cell.column <= Le16(d, 2)) return Le16(d, 6);
  }
  return kDefaultXf;
}

std::optional<RecordSplice> PutCell(std::vector<Record>& records, std::deque<std::string>& arena,
                                    const SheetLayout& layout, const CellLocation& where,
                                    CellRef cell, const OwnedRecord& record) {
  const Record fresh = NewRecord(arena, record.type, record.data);
  if (where.record != kNone) return ReplaceCell(records, arena, where.record, cell, fresh);
  if (!CanInsertCells(records, layout)) return std::nullopt;
  const Extent sheetCells = CellsExtent(records, layout, nullptr);
  const Extent rowCells = CellsExtent(records, layout, &cell.row);
  // Records are inserted from the highest position down, so earlier positions hold.
  std::optional<RecordSplice> splice;
  if (where.cellsWithoutRow || (where.row == kNone && SheetWithoutRows(layout))) {
    splice = InsertCellWithoutRow(records, layout, where, cell, fresh);
  } else if (where.row != kNone) {
    splice = InsertCellIntoRow(records, arena, layout, where, cell, fresh, rowCells);
  } else {
    const Record newRow = NewRecord(
        arena, rt::kRow,
        NewRowData(static_cast<std::uint16_t>(cell.row), static_cast<std::uint16_t>(cell.column),
                   DefaultRowHeight(records, layout)));
    const std::size_t b = BlockForRow(records, layout, cell.row);
    splice = b != kNone ? InsertRowIntoBlock(records, layout.blocks[b], cell, newRow, fresh)
                        : InsertRowBlock(records, arena, layout, cell, newRow, fresh);
  }
  if (splice) WidenSheetRange(records, arena, layout, cell, sheetCells);
  return splice;
}

}  // namespace tessaly::workbook::xls
