#pragma once
// The xlsx engine told at the open which cells of the first sheet will be read must read,
// store and refuse each cell as the open without the hint does.

#include <string>
#include <utility>

#include "workbook/core/WorkbookFile.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::fuzz {

// What `file` gives for a cell of the first sheet: its value, its stored element or why not.
inline std::string CellOutcome(workbook::WorkbookFile& file, const std::string& position) {
  const workbook::CellRef cell = *workbook::ParseCellAddress(position, workbook::kXlsxGrid);
  const auto stored = file.StoredCell(1, cell);
  return file.ReadCell(1, cell) + "|" + (stored ? *stored : stored.error().Describe());
}

// The broken promise for the package at `path`, or the empty text.
inline std::string HintedReadsAgree(const std::string& path) {
  static const char* const kCells[] = {"A1", "B1", "A2", "B2", "C3", "D6", "A7", "IV65536"};
  workbook::ReadHint hint{1, {}};
  for (const char* cell : kCells) hint.positions.emplace_back(cell);
  workbook::OpenResult plain = workbook::OpenXlsxFile(path);
  auto input = workbook::OpenWorkbookInput(path);
  if (!input) return {};
  workbook::OpenResult hinted = workbook::OpenXlsxFile(std::move(*input), hint);
  if (!plain.file || !hinted.file) {
    return !plain.file && !hinted.file && plain.error.Describe() == hinted.error.Describe()
               ? ""
               : "the open with a hint opens otherwise than without";
  }
  // A cell not hinted reads as before too (C4), after the hinted ones.
  for (const std::string position : {"B2", "C4", "A1", "D6", "IV65536", "A7", "C3", "A2", "B1"}) {
    if (CellOutcome(*plain.file, position) != CellOutcome(*hinted.file, position))
      return "cell " + position + " reads otherwise with the hint";
  }
  return {};
}

}  // namespace tessaly::fuzz
