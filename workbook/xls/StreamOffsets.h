#pragma once
// The positions that records of a Workbook stream hold about each other: BOUNDSHEET8
// lbPlyPos, INDEX, DBCELL and EXTSST. They are given their values after every size is
// final, so writing them changes no size.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/Globals.h"
#include "workbook/xls/SheetLayout.h"

namespace tessaly::workbook::xls {

// DBCELL of a block: the distance back to the block's first ROW, and the steps from
// the end of the first ROW to each row's first cell.
std::string DbCellData(const std::vector<Record>& records,
                       const std::vector<std::uint32_t>& positions, const RowBlock& block);

// The stream positions of the SST record and each of its CONTINUE records.
std::vector<std::uint32_t> SstPartPositions(const Globals& globals,
                                            const std::vector<std::uint32_t>& positions);

// The references from LABELSST records to the shared strings.
std::uint32_t CountLabelSst(const std::vector<Record>& records);

// Sizes DBCELL, INDEX and EXTSST for the records as they are, then writes every
// position. Sheets marked in `rebuild` get INDEX and every DBCELL recomputed; the other
// sheets' INDEX moves with its substream. New data goes into `arena`. `globals` and
// `sheets` describe the records as they are (sizes aside, which this changes, nothing
// else moves).
bool WriteOffsets(std::vector<Record>& records, std::deque<std::string>& arena,
                  const std::vector<bool>& rebuild, const Globals& globals,
                  const std::vector<SheetLayout>& sheets);
// The same for a record list read from a stream, whose globals and sheets are found first.
bool WriteOffsets(std::vector<Record>& records, std::deque<std::string>& arena,
                  const std::vector<bool>& rebuild);

}  // namespace tessaly::workbook::xls
