#pragma once
// The interface each format engine gives the session: one open workbook file.

#include <memory>
#include <string>
#include <string_view>

#include "workbook/core/CellAddress.h"

namespace tessaly::workbook {

class WorkbookFile {
 public:
  virtual ~WorkbookFile() = default;

  // The grid of the format (for checking a typed position).
  virtual GridSize Grid() const = 0;
  // Sheets in tab order, whatever their type.
  virtual int SheetCount() const = 0;
  // The value of a cell of the sheet at 1-based tab position `sheet`, as text
  // (ValueText.h). A missing cell or row, a sheet without cells (a chart sheet) or a
  // sheet index out of range gives the empty text.
  virtual std::string ReadCell(int sheet, CellRef cell) = 0;
  // Stores `text` in the cell by the typing rule, in memory until SaveAs. false when
  // nothing was stored: a sheet without cells, a shared-formula anchor, a cell inside
  // an array formula or data table, a text longer than a cell holds.
  virtual bool WriteCell(int sheet, CellRef cell, std::string_view text) = 0;
  // Writes the whole workbook with its edits as a new file at `path` (created
  // exclusively, never the file it was read from) through platform/FileOps, syncs it,
  // and checks what it wrote; true only when the complete, checked file is there.
  // On false nothing is left at `path`.
  virtual bool SaveAs(const std::string& path) = 0;
};

// What opening a file gives: the workbook, or why it cannot be opened.
struct OpenResult {
  std::unique_ptr<WorkbookFile> file;
  std::string error;
};

}  // namespace tessaly::workbook
