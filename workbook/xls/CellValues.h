#pragma once
// The value a cell record holds, as the conversions of ValueText.h take it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "workbook/core/ValueText.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/Sst.h"

namespace tessaly::workbook::xls {

// The value of column `column` of the cell record at `index` (a FORMULA's cached
// result, with its STRING record among the records after it). `strings` may be null.
CellValue ReadCellValue(const std::vector<Record>& records, std::size_t index, std::uint16_t column,
                        const SharedStrings* strings);

// "#DIV/0!" for 7 and so on; empty for a code that does not exist.
const char* ErrorText(std::uint8_t code);

}  // namespace tessaly::workbook::xls
