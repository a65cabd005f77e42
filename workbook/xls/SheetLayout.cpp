#include "workbook/xls/SheetLayout.h"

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

std::optional<SheetLayout> ScanSheet(const std::vector<Record>& records, std::size_t bof) {
  if (records.size() >= RowBlock::kNoDbCell) return std::nullopt;  // indices are kept in 32 bits
  SheetLayout layout;
  layout.bof = bof;
  layout.eof = SubstreamEnd(records, bof);
  if (layout.eof == kNone) return std::nullopt;
  bool open = false;     // a block is being collected
  bool inCells = false;  // its cells have begun
  bool afterFormula = false;
  auto close = [&] { open = inCells = false; };
  for (std::size_t i = bof + 1; i < layout.eof; ++i) {
    const Record& record = records[i];
    if (record.type == rt::kBof) {  // an embedded chart: step over it
      close();
      i = SubstreamEnd(records, i);
      if (i == kNone) return std::nullopt;
      continue;
    }
    const std::uint16_t type = record.type;
    if (type == rt::kRow) {
      if (record.data.size() < 16) return std::nullopt;
      if (!open || inCells) {
        close();
        const auto at = static_cast<std::uint32_t>(i);
        layout.blocks.push_back({at, at + 1, at + 1, at + 1, RowBlock::kNoDbCell});
        open = true;
      } else {
        layout.blocks.back().rowsEnd = static_cast<std::uint32_t>(i + 1);
        layout.blocks.back().cellsBegin = layout.blocks.back().cellsEnd =
            static_cast<std::uint32_t>(i + 1);
      }
      afterFormula = false;
      continue;
    }
    const bool follower = afterFormula && IsFormulaFollower(type);
    // UNCALCED goes before the FORMULA it marks, inside the block.
    if (IsCellRecord(type) || follower || type == rt::kUncalced) {
      if (!open) {
        const auto at = static_cast<std::uint32_t>(i);
        layout.blocks.push_back({at, at, at, at, RowBlock::kNoDbCell});
        open = true;
      }
      inCells = true;
      layout.blocks.back().cellsEnd = static_cast<std::uint32_t>(i + 1);
      if (type == rt::kArray || type == rt::kTable) layout.arrays.push_back(i);
      afterFormula = type == rt::kFormula || follower;
      continue;
    }
    afterFormula = false;
    if (type == rt::kDbCell && open) {
      layout.blocks.back().dbCell = static_cast<std::uint32_t>(i);
      close();
      continue;
    }
    close();
    switch (type) {
      case rt::kIndex:
        layout.index = i;
        break;
      case rt::kDimensions:
        layout.dimensions = i;
        break;
      case rt::kDefColWidth:
        layout.defColWidth = i;
        break;
      case rt::kDefaultRowHeight:
        layout.defaultRowHeight = i;
        break;
      case rt::kColInfo:
        layout.colInfos.push_back(i);
        break;
      case rt::kArray:
      case rt::kTable:
        layout.arrays.push_back(i);
        break;
      case rt::kDbCell:
        layout.rowlessDbCells.push_back(i);
        break;
      case rt::kMergedCells:
        layout.mergedCells.push_back(i);
        break;
      default:
        break;
    }
  }
  return layout;
}

}  // namespace tessaly::workbook::xls
