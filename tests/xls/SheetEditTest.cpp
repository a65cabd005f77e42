#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/SheetEdit.h"

namespace tessaly::workbook::xls {
namespace {

// A sheet of `blocks` blocks, block b holding the ROW of row 2b and a NUMBER at (2b, 0);
// `extra` adds, at the end of a block, a ROW or a NUMBER of another row and column.
struct Extra {
  std::size_t block;
  bool row;
  std::uint16_t rowNumber, column;
};
struct Sheet {
  std::deque<std::string> data;
  std::vector<Record> records;
  SheetLayout layout;
};
Sheet MakeSheet(std::size_t blocks, const std::vector<Extra>& extras) {
  Sheet sheet;
  const auto add = [&](std::uint16_t type, std::uint16_t row, std::uint16_t column) {
    std::string d;
    Append16(d, row);
    Append16(d, column);
    d.resize(type == rt::kRow ? 16 : 14, '\0');
    sheet.data.push_back(d);
    sheet.records.emplace_back(type, sheet.data.back());
  };
  for (std::size_t b = 0; b < blocks; ++b) {
    RowBlock block;
    block.rowsBegin = static_cast<std::uint32_t>(sheet.records.size());
    add(rt::kRow, static_cast<std::uint16_t>(2 * b), 0);
    for (const Extra& e : extras) {
      if (e.block == b && e.row) add(rt::kRow, e.rowNumber, 0);
    }
    block.rowsEnd = block.cellsBegin = static_cast<std::uint32_t>(sheet.records.size());
    add(rt::kNumber, static_cast<std::uint16_t>(2 * b), 0);
    for (const Extra& e : extras) {
      if (e.block == b && !e.row) add(rt::kNumber, e.rowNumber, e.column);
    }
    block.cellsEnd = static_cast<std::uint32_t>(sheet.records.size());
    sheet.layout.blocks.push_back(block);
  }
  return sheet;
}

// A large sheet's blocks are searched in parts side by side; what is found is what a walk
// from the first block finds: the first ROW of the row, the first block with its cells,
// the first record covering the cell, wherever the parts divide the blocks.
TEST(SheetEdit, LocateCellFindsWhatAWalkFromTheFirstBlockFinds) {
  constexpr std::size_t kBlocks = 2100;
  // Row 1 has no ROW of its own in the plain sheet; rows 2b have one each.
  const Sheet sheet = MakeSheet(kBlocks, {{1900, false, 1, 3},
                                          {500, false, 1, 9},
                                          {1200, false, 1, 3},
                                          {1700, false, 1, 3},
                                          {1600, true, 3, 0},
                                          {40, true, 3, 0},
                                          {2000, false, 3, 7}});
  const auto& records = sheet.records;
  const auto blockOf = [&](std::size_t record) {
    for (std::size_t b = 0; b < kBlocks; ++b) {
      const RowBlock& block = sheet.layout.blocks[b];
      if (record >= block.rowsBegin && record < block.cellsEnd) return b;
    }
    return kNone;
  };

  const CellLocation noRow = LocateCell(records, sheet.layout, {1, 3});
  EXPECT_EQ(noRow.row, kNone);
  EXPECT_TRUE(noRow.cellsWithoutRow);
  EXPECT_EQ(noRow.cellsBlock, 500u);
  ASSERT_NE(noRow.record, kNone);
  EXPECT_EQ(blockOf(noRow.record), 1200u);

  const CellLocation twoRows = LocateCell(records, sheet.layout, {3, 7});
  ASSERT_NE(twoRows.row, kNone);
  EXPECT_EQ(twoRows.block, 40u);
  EXPECT_EQ(blockOf(twoRows.row), 40u);
  EXPECT_FALSE(twoRows.cellsWithoutRow);
  EXPECT_EQ(blockOf(twoRows.record), 2000u);

  const CellLocation plain = LocateCell(records, sheet.layout, {2 * 1999, 0});
  EXPECT_EQ(plain.block, 1999u);
  EXPECT_EQ(blockOf(plain.record), 1999u);
  EXPECT_EQ(LocateCell(records, sheet.layout, {2 * 1999, 1}).record, kNone);
  EXPECT_EQ(LocateCell(records, sheet.layout, {5, 0}).cellsBlock, kNone);
}

}  // namespace
}  // namespace tessaly::workbook::xls
