// Fuzzes the zip package engine: open, read, write, save, reopen.
#include "fuzz/EngineRoundTrip.h"
#include "workbook/xlsx/XlsxWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly;
  fuzz::AbortOnFailure(
      fuzz::RoundTrip(&workbook::OpenXlsxFile, data, size, ".xlsx", fuzz::ScratchFolder()));
  return 0;
}
