#pragma once
// One fuzz iteration of a workbook engine: open the input as a file, read cells, write
// cells of the first sheet (as the batch does), save to a new path, and when the save
// says it succeeded, open the saved file and check that it holds what was written.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzFiles.h"
#include "workbook/core/WorkbookFile.h"

namespace tessaly::fuzz {

using OpenFunction = workbook::OpenResult (*)(const std::string& path);

inline constexpr const char* kWrittenText = "fuzz <&> _x0041_ text";

inline void ReadSomeCells(workbook::WorkbookFile& file) {
  const int sheets = file.SheetCount();
  for (int sheet = 0; sheet <= sheets + 1 && sheet <= 4; ++sheet) {
    for (workbook::CellRef cell : {workbook::CellRef{0, 0}, workbook::CellRef{1, 0},
                                   workbook::CellRef{5, 3}, workbook::CellRef{65535, 255}}) {
      file.ReadCell(sheet, cell);
    }
  }
}

// Works in `folder`; returns the promise the engine broke, or the empty text.
inline std::string RoundTrip(OpenFunction open, const std::uint8_t* data, std::size_t size,
                             const std::string& extension, const std::string& folder) {
  const std::string input = folder + "/in" + extension;
  const std::string saved = folder + "/out" + extension;
  WriteInputFile(input, data, size);
  unlink(saved.c_str());

  workbook::OpenResult opened = open(input);
  if (!opened.file) return {};
  workbook::WorkbookFile& file = *opened.file;
  file.Grid();
  ReadSomeCells(file);
  const workbook::CellRef a2{1, 0};
  const bool wroteText = static_cast<bool>(file.WriteCell(1, a2, kWrittenText));
  (void)file.WriteCell(1, workbook::CellRef{40, 7}, "12.5");
  (void)file.WriteCell(1, workbook::CellRef{2, 1}, "");
  ReadSomeCells(file);
  const bool savedOk = static_cast<bool>(file.SaveAs(saved));
  const bool savedExists = access(saved.c_str(), F_OK) == 0;
  if (!savedOk) {
    return savedExists ? "a failed save left a file at its path" : "";
  }
  workbook::OpenResult reopened = open(saved);
  if (!reopened.file) {
    return "a file the engine saved cannot be opened again: " + reopened.error.Describe();
  }
  if (wroteText && reopened.file->ReadCell(1, a2) != kWrittenText) {
    return "the saved file does not hold the written text";
  }
  ReadSomeCells(*reopened.file);
  return {};
}

// The fuzz targets stop at a broken promise, so that libFuzzer keeps the input.
inline void AbortOnFailure(const std::string& failure) {
  if (failure.empty()) return;
  fprintf(stderr, "%s\n", failure.c_str());
  abort();
}

}  // namespace tessaly::fuzz
