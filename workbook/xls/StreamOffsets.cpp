/*
 * Brings the fields that hold stream positions (BOUNDSHEET8, INDEX, DBCELL and EXTSST) into line
 * with the record list as it now is. Positions depend on the size of all records before them, so
 * WriteOffsets first gives the rebuilt records their final size with zero bytes, then computes the
 * positions once, then fills in data of that same size. A sheet not marked in `rebuild` keeps its
 * DBCELLs and has its INDEX shifted. New data lives in `arena`, which must outlast the records'
 * use.
 */
#include "workbook/xls/StreamOffsets.h"

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/CellRecords.h"
#include "workbook/xls/SheetMap.h"

namespace tessaly::workbook::xls {

// The block must have a DBCELL. Example: ROWs at 100 and 120, their first cells at 140 and 168,
// the DBCELL at 196. The data is 96 (196 - 100), then 20 (140 - 120, counted from the second ROW),
// then 28 (168 - 140).
std::string DbCellData(const std::vector<Record>& records,
                       const std::vector<std::uint32_t>& positions, const RowBlock& block) {
  std::string data;
  Append32(data, positions[block.dbCell] - positions[block.rowsBegin]);
  std::size_t cell = block.cellsBegin;
  std::uint32_t previous = positions[std::min(block.rowsBegin + 1, block.rowsEnd)];
  for (std::size_t row = block.rowsBegin; row < block.rowsEnd; ++row) {
    const std::uint16_t number = RowNumber(records[row]);
    // `cell` only moves forward, so the block's cells must be in row order. A row without cells
    // stops at the first cell of a later row, whose own distance then comes out as 0.
    while (cell < block.cellsEnd &&
           (!IsCellRecord(records[cell].type) || Le16(records[cell].data, 0) < number)) {
      ++cell;
    }
    const std::uint32_t first = cell < block.cellsEnd ? positions[cell] : positions[block.dbCell];
    Append16(data, static_cast<std::uint16_t>(first - previous));
    previous = first;
  }
  return data;
}

// The SST and its CONTINUE records are adjacent, so entry i here belongs to SstPosition::part i.
std::vector<std::uint32_t> SstPartPositions(const Globals& globals,
                                            const std::vector<std::uint32_t>& positions) {
  std::vector<std::uint32_t> parts;
  for (std::size_t i = 0; i < globals.sstParts; ++i) parts.push_back(positions[globals.sst + i]);
  return parts;
}

std::uint32_t CountLabelSst(const std::vector<Record>& records) {
  std::uint32_t count = 0;
  for (const Record& record : records) count += record.type == rt::kLabelSst;
  return count;
}

namespace {

std::string_view Keep(std::deque<std::string>& arena, std::string data) {
  arena.push_back(std::move(data));
  return arena.back();
}

// INDEX after its row range: ibXF, then one position per DBCELL.
std::string IndexData(std::string_view current, const SheetLayout& layout,
                      const std::vector<std::uint32_t>& positions) {
  // Reads 16 bytes of the current data: the row range is kept, and so is the last field when the
  // sheet has no DEFCOLWIDTH.
  std::string data(current.substr(0, 12));
  Append32(data, layout.defColWidth != kNone ? positions[layout.defColWidth] : Le32(current, 12));
  for (const RowBlock& block : layout.blocks) {
    if (block.HasDbCell()) Append32(data, positions[block.dbCell]);
  }
  return data;
}

std::string ShiftedIndexData(std::string_view current, std::int64_t delta) {
  std::string data(current);
  for (std::size_t at = 12; at + 4 <= data.size(); at += 4) {
    const std::uint32_t value = Le32(data, at);
    // A zero stays zero, as it stands for no position. The sum is made in 64 bits, so a negative
    // delta works: 5000 with -28 gives 4972.
    if (value != 0) Put32(data, at, static_cast<std::uint32_t>(value + delta));
  }
  return data;
}

}  // namespace

bool WriteOffsets(std::vector<Record>& records, std::deque<std::string>& arena,
                  const std::vector<bool>& rebuild) {
  const auto globals = ParseGlobals(records);
  if (!globals) return false;
  // MapSheets looks sheets up by record offset, so this form needs a list whose offsets are still
  // its stream positions; for an edited list, pass the layouts carried along.
  const SheetMap map = MapSheets(records, *globals);
  return map.fault == SheetMap::Fault::None &&
         WriteOffsets(records, arena, rebuild, *globals, map.sheets);
}

bool WriteOffsets(std::vector<Record>& records, std::deque<std::string>& arena,
                  const std::vector<bool>& rebuild, const Globals& globals,
                  const std::vector<SheetLayout>& layouts) {
  // These checks precede the first change, so a false result leaves the records as they were.
  if (layouts.size() != globals.sheets.size()) return false;
  for (const SheetLayout& layout : layouts) {
    if (layout.index != kNone && records[layout.index].data.size() < 16) return false;
  }
  // Sizes first.
  for (std::size_t s = 0; s < layouts.size(); ++s) {
    if (s >= rebuild.size() || !rebuild[s]) continue;
    std::size_t dbCells = 0;
    for (const RowBlock& block : layouts[s].blocks) {
      if (!block.HasDbCell()) continue;
      ++dbCells;
      records[block.dbCell].data =
          Keep(arena, std::string(4 + 2 * (block.rowsEnd - block.rowsBegin), '\0'));
    }
    if (layouts[s].index != kNone) {
      Record& index = records[layouts[s].index];
      // The first 16 bytes must survive here because IndexData reads them back from this record
      // below.
      index.data =
          Keep(arena, std::string(index.data.substr(0, 16)) + std::string(4 * dbCells, '\0'));
    }
  }
  const bool extSst = globals.extSst != kNone && globals.strings;
  if (extSst) {
    const std::size_t n = globals.strings->positions.size();
    const std::size_t bucket = ExtSstBucketSize(n);
    // Must match what BuildExtSst writes: 1000 strings in buckets of 8 make 125 entries, 1002
    // bytes.
    records[globals.extSst].data =
        Keep(arena, std::string(2 + 8 * ((n + bucket - 1) / bucket), '\0'));
  }

  // Then the positions, which change no size.
  const std::vector<std::uint32_t> positions = RecordPositions(records);
  for (std::size_t s = 0; s < layouts.size(); ++s) {
    const SheetLayout& layout = layouts[s];
    if (s < rebuild.size() && rebuild[s]) {
      for (const RowBlock& block : layout.blocks) {
        if (block.HasDbCell())
          records[block.dbCell].data = Keep(arena, DbCellData(records, positions, block));
      }
      if (layout.index != kNone)
        records[layout.index].data =
            Keep(arena, IndexData(records[layout.index].data, layout, positions));
    } else if (layout.index != kNone) {
      // The BOF's offset is still its old position. One shift suits the whole INDEX only while no
      // record inside the sheet has changed size, so a sheet with such edits must be marked in
      // `rebuild`.
      const std::int64_t delta =
          static_cast<std::int64_t>(positions[layout.bof]) - records[layout.bof].offset;
      records[layout.index].data = Keep(arena, ShiftedIndexData(records[layout.index].data, delta));
    }
    Record& sheet = records[globals.sheets[s].boundSheet];
    std::string data(sheet.data);
    // Only the first four bytes change, for every sheet, since a size change in one sheet moves
    // those after it.
    Put32(data, 0, positions[layout.bof]);
    sheet.data = Keep(arena, std::move(data));
  }
  if (extSst)
    records[globals.extSst].data =
        Keep(arena, BuildExtSst(*globals.strings, SstPartPositions(globals, positions)));
  return true;
}

}  // namespace tessaly::workbook::xls
