// Opens a workbook, reads one cell of its first sheet, writes a text there and saves the
// result as a new file: the work of one changed workbook, for timing by hand.
//   xlsx_edit_once IN.xlsx OUT.xlsx CELL TEXT
#include <cstdio>
#include <utility>

#include "workbook/xlsx/XlsxWorkbook.h"

int main(int argc, char** argv) {
  using namespace tessaly::workbook;
  if (argc != 5) {
    std::fprintf(stderr, "usage: xlsx_edit_once IN.xlsx OUT.xlsx CELL TEXT\n");
    return 2;
  }
  // Told the cell at the open, as the batch tells it, so the open's pass reads it.
  auto input = OpenWorkbookInput(argv[1]);
  OpenResult opened = input ? OpenXlsxFile(std::move(*input), ReadHint{1, {argv[3]}})
                            : OpenResult{nullptr, input.error()};
  const auto cell = ParseCellAddress(argv[3], kXlsxGrid);
  if (!opened.file || !cell) {
    std::fprintf(stderr, "cannot open: %s\n", opened.error.Describe().c_str());
    return 1;
  }
  std::printf("was: %s\n", opened.file->ReadCell(1, *cell).c_str());
  if (!opened.file->WriteCell(1, *cell, argv[4]) || !opened.file->SaveAs(argv[2])) {
    std::fprintf(stderr, "write or save failed\n");
    return 1;
  }
  return 0;
}
