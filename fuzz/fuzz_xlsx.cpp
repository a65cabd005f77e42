// Fuzzes the zip package engine: open, read, write, save, reopen; reads with a hint.
#include "fuzz/EngineRoundTrip.h"
#include "fuzz/HintedReads.h"
#include "workbook/xlsx/XlsxWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaly;
  fuzz::AbortOnFailure(
      fuzz::RoundTrip(&workbook::OpenXlsxFile, data, size, ".xlsx", fuzz::ScratchFolder()));
  fuzz::AbortOnFailure(fuzz::HintedReadsAgree(fuzz::ScratchPath("in.xlsx")));
  return 0;
}
