#pragma once
// Every non-empty cell of a workbook's first rows and columns on every sheet, to show
// that an edit changed the cells it named and no other.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "workbook/core/WorkbookFile.h"

namespace tessaly::testing {

// (sheet, row, column) to the text read.
using CellSnapshot = std::map<std::tuple<int, std::uint32_t, std::uint32_t>, std::string>;

inline CellSnapshot TakeCellSnapshot(workbook::WorkbookFile& file, std::uint32_t rows = 110,
                                     std::uint32_t columns = 9) {
  CellSnapshot cells;
  for (int sheet = 1; sheet <= file.SheetCount(); ++sheet) {
    for (std::uint32_t row = 0; row < rows; ++row) {
      for (std::uint32_t column = 0; column < columns; ++column) {
        std::string text = file.ReadCell(sheet, {row, column});
        if (!text.empty()) cells[{sheet, row, column}] = std::move(text);
      }
    }
  }
  return cells;
}

}  // namespace tessaly::testing
