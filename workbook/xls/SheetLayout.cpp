#include "workbook/xls/SheetLayout.h"

#include <algorithm>

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/CellRecords.h"

namespace tessaly::workbook::xls {

bool SheetLayout::HasDbCells() const {
  for (const RowBlock& block : blocks) {
    if (block.HasDbCell()) return true;
  }
  return false;
}

std::uint16_t RowNumber(const Record& row) { return Le16(row.data, 0); }

namespace {

// The walk through a substream's records, one record at a time: between blocks, or
// collecting a block's ROW records or its cells.
class SheetScanner {
 public:
  explicit SheetScanner(SheetLayout& layout) : layout_(layout) {}
  // Whether the walk is between blocks, with no FORMULA before: what follows is then
  // scanned the same way whatever came before.
  bool Fresh() const { return !open_ && !afterFormula_; }
  // Whether a ROW taken next begins a block of its own, whatever came before.
  bool RowStartsBlock() const { return !open_ || inCells_; }
  // Takes the record at `i`: the index of the next record to take, or kNone when the
  // substream is broken.
  std::size_t Take(const std::vector<Record>& records, std::size_t i);

 private:
  void Close() { open_ = inCells_ = false; }
  std::size_t TakeInBlock(std::size_t i, std::uint16_t type);
  void TakeOutside(std::size_t i, std::uint16_t type);

  SheetLayout& layout_;
  bool open_ = false;     // a block is being collected
  bool inCells_ = false;  // its cells have begun
  bool afterFormula_ = false;
};

std::size_t SheetScanner::Take(const std::vector<Record>& records, std::size_t i) {
  const Record& record = records[i];
  const std::uint16_t type = record.type;
  if (type == rt::kBof) {  // an embedded chart: step over it
    Close();
    const std::size_t end = SubstreamEnd(records, i);
    return end == kNone ? kNone : end + 1;
  }
  if (type == rt::kRow) {
    if (record.data.size() < 16) return kNone;
    const auto next = static_cast<std::uint32_t>(i + 1);
    if (!open_ || inCells_) {
      Close();
      layout_.blocks.push_back({next - 1, next, next, next, RowBlock::kNoDbCell});
      open_ = true;
    } else {
      layout_.blocks.back().rowsEnd = next;
      layout_.blocks.back().cellsBegin = layout_.blocks.back().cellsEnd = next;
    }
    afterFormula_ = false;
    return i + 1;
  }
  const bool follower = afterFormula_ && IsFormulaFollower(type);
  // UNCALCED goes before the FORMULA it marks, inside the block.
  if (IsCellRecord(type) || follower || type == rt::kUncalced) return TakeInBlock(i, type);
  afterFormula_ = false;
  if (type == rt::kDbCell && open_) {
    layout_.blocks.back().dbCell = static_cast<std::uint32_t>(i);
    Close();
    return i + 1;
  }
  Close();
  TakeOutside(i, type);
  return i + 1;
}

std::size_t SheetScanner::TakeInBlock(std::size_t i, std::uint16_t type) {
  const auto at = static_cast<std::uint32_t>(i);
  if (!open_) {
    layout_.blocks.push_back({at, at, at, at, RowBlock::kNoDbCell});
    open_ = true;
  }
  inCells_ = true;
  layout_.blocks.back().cellsEnd = at + 1;
  if (type == rt::kArray || type == rt::kTable) layout_.arrays.push_back(i);
  afterFormula_ = type == rt::kFormula || (afterFormula_ && IsFormulaFollower(type));
  return i + 1;
}

void SheetScanner::TakeOutside(std::size_t i, std::uint16_t type) {
  switch (type) {
    case rt::kIndex:
      layout_.index = i;
      break;
    case rt::kDimensions:
      layout_.dimensions = i;
      break;
    case rt::kDefColWidth:
      layout_.defColWidth = i;
      break;
    case rt::kDefaultRowHeight:
      layout_.defaultRowHeight = i;
      break;
    case rt::kColInfo:
      layout_.colInfos.push_back(i);
      break;
    case rt::kArray:
    case rt::kTable:
      layout_.arrays.push_back(i);
      break;
    case rt::kDbCell:
      layout_.rowlessDbCells.push_back(i);
      break;
    case rt::kMergedCells:
      layout_.mergedCells.push_back(i);
      break;
    default:
      break;
  }
}

// The block of `layout` whose records [rowsBegin, cellsEnd) or DBCELL hold index `i`
// or end right before it, else null.
const RowBlock* BlockAround(const SheetLayout& layout, std::size_t i) {
  const auto after =
      std::upper_bound(layout.blocks.begin(), layout.blocks.end(), i,
                       [](std::size_t at, const RowBlock& block) { return at < block.rowsBegin; });
  if (after == layout.blocks.begin()) return nullptr;
  const RowBlock& block = *(after - 1);
  const std::size_t stop = block.HasDbCell() ? block.dbCell + 1 : block.cellsEnd;
  return i <= stop ? &block : nullptr;
}

// Whether a block of `layout` begins at index `i`.
bool BlockStartsAt(const SheetLayout& layout, std::size_t i) {
  const RowBlock* block = BlockAround(layout, i);
  return block && block->rowsBegin == i;
}

// Whether index `i` is one of a block's ROW or cell records (not its DBCELL).
bool InBlock(const SheetLayout& layout, std::size_t i) {
  const RowBlock* block = BlockAround(layout, i);
  return block && i < block->cellsEnd;
}

// The parts of `from` at indices in [first, end), moved by `delta`, added to `to` in order
// (a single part such as INDEX: the last one found counts, as in a scan).
void TakeParts(const SheetLayout& from, std::size_t first, std::size_t end, std::ptrdiff_t delta,
               SheetLayout& to) {
  const auto inside = [&](std::size_t i) { return i != kNone && first <= i && i < end; };
  const auto moved = [&](std::size_t i) { return static_cast<std::size_t>(i + delta); };
  for (std::size_t SheetLayout::*single :
       {&SheetLayout::index, &SheetLayout::dimensions, &SheetLayout::defColWidth,
        &SheetLayout::defaultRowHeight}) {
    if (inside(from.*single)) to.*single = moved(from.*single);
  }
  const auto list = [&](const std::vector<std::size_t>& in, std::vector<std::size_t>& out) {
    for (std::size_t i : in) {
      if (inside(i)) out.push_back(moved(i));
    }
  };
  list(from.colInfos, to.colInfos);
  list(from.arrays, to.arrays);
  list(from.mergedCells, to.mergedCells);
  list(from.rowlessDbCells, to.rowlessDbCells);
  const auto shift = [&](std::uint32_t v) { return static_cast<std::uint32_t>(v + delta); };
  // The blocks lie in index order: those inside are one run, given room at once.
  const auto before = [](std::size_t at) {
    return [at](const RowBlock& block) { return block.rowsBegin < at; };
  };
  const auto firstBlock =
      std::partition_point(from.blocks.begin(), from.blocks.end(), before(first));
  const auto endBlock = std::partition_point(firstBlock, from.blocks.end(), before(end));
  to.blocks.reserve(to.blocks.size() + static_cast<std::size_t>(endBlock - firstBlock));
  for (auto it = firstBlock; it != endBlock; ++it) {
    const RowBlock& block = *it;
    to.blocks.push_back({shift(block.rowsBegin), shift(block.rowsEnd), shift(block.cellsBegin),
                         shift(block.cellsEnd),
                         block.HasDbCell() ? shift(block.dbCell) : RowBlock::kNoDbCell});
  }
}

// Where a scan of the spliced sheet can begin as if the substream began there: the
// start of the block the splice touches, or the splice itself between blocks; kNone
// where the walk before it carries state over (a FORMULA, then an embedded chart).
std::size_t ScanStart(const std::vector<Record>& records, const SheetLayout& before,
                      std::size_t begin) {
  const RowBlock* block = BlockAround(before, begin);
  const std::size_t start = block ? block->rowsBegin : begin;
  if (start == before.bof + 1 || records[start].type == rt::kRow) return start;
  return records[start - 1].type != rt::kEof && !InBlock(before, start - 1) ? start : kNone;
}

}  // namespace

std::optional<SheetLayout> ScanSheet(const std::vector<Record>& records, std::size_t bof) {
  if (records.size() >= RowBlock::kNoDbCell) return std::nullopt;  // indices are kept in 32 bits
  SheetLayout layout;
  layout.bof = bof;
  // Room for a block per ROW record: a large sheet's list is not copied as it grows.
  std::size_t rows = 0;
  layout.eof = SubstreamEnd(records, bof, &rows);
  if (layout.eof == kNone) return std::nullopt;
  layout.blocks.reserve(rows);
  SheetScanner scanner(layout);
  for (std::size_t i = bof + 1; i < layout.eof;) {
    i = scanner.Take(records, i);
    if (i == kNone) return std::nullopt;
  }
  return layout;
}

std::optional<SheetLayout> LayoutAfterSplice(const std::vector<Record>& records,
                                             const SheetLayout& before, RecordSplice splice) {
  const std::ptrdiff_t delta = splice.Delta();
  if (records.size() >= RowBlock::kNoDbCell) return std::nullopt;
  if (splice.begin > before.eof) return before;
  if (splice.oldEnd <= before.bof) {  // the whole substream moves
    SheetLayout moved;
    moved.bof = before.bof + delta;
    moved.eof = before.eof + delta;
    TakeParts(before, 0, kNone, delta, moved);
    return moved;
  }
  const std::size_t eof = before.eof + delta;
  const std::size_t start =
      splice.begin > before.bof ? ScanStart(records, before, splice.begin) : kNone;
  if (start == kNone || eof >= records.size() || records[eof].type != rt::kEof)
    return ScanSheet(records, before.bof);
  SheetLayout after;
  after.bof = before.bof;
  after.eof = eof;
  after.blocks.reserve(before.blocks.size() + 1);  // the splice adds a block at most
  TakeParts(before, 0, start, 0, after);
  // Scanned until, past the splice, the walk is where the old one was in the same state:
  // between blocks in both (the record before is no block's), or at a ROW that begins a
  // block in both. From there on both walks take the same records the same way, so the
  // old layout holds, moved.
  SheetScanner scanner(after);
  std::size_t i = start;
  while (i < eof) {
    const bool between =
        scanner.Fresh() && records[i - 1].type != rt::kEof && !InBlock(before, i - 1 - delta);
    const bool newBlock =
        records[i].type == rt::kRow && scanner.RowStartsBlock() && BlockStartsAt(before, i - delta);
    if (i > splice.newEnd && (between || newBlock)) break;
    i = scanner.Take(records, i);
    if (i == kNone) return std::nullopt;
  }
  TakeParts(before, i - delta, before.eof, delta, after);
  return after;
}

}  // namespace tessaly::workbook::xls
