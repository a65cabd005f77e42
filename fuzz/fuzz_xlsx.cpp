// Fuzzes the zip package engine: open, read, write, save, reopen.
#include "fuzz/EngineRoundTrip.h"
#include "workbook/xlsx/XlsxWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessaly::fuzz::RoundTrip(&tessaly::workbook::OpenXlsxFile, data, size, ".xlsx",
                           tessaly::fuzz::ScratchFolder());
  return 0;
}
