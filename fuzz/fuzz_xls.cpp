// Fuzzes the compound-file engine: open, read, write, save, reopen.
#include "fuzz/EngineRoundTrip.h"
#include "workbook/xls/XlsWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly;
  fuzz::AbortOnFailure(
      fuzz::RoundTrip(&workbook::OpenXlsFile, data, size, ".xls", fuzz::ScratchFolder()));
  return 0;
}
