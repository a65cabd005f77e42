// Fuzzes the compound-file engine: open, read, write, save, reopen.
#include "fuzz/EngineRoundTrip.h"
#include "workbook/xls/XlsWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessaly::fuzz::RoundTrip(&tessaly::workbook::OpenXlsFile, data, size, ".xls",
                           tessaly::fuzz::ScratchFolder());
  return 0;
}
