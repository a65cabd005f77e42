#pragma once
// The interface each format engine gives the session: one open workbook file.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/core/CellAddress.h"
#include "workbook/core/Error.h"

namespace tessaly::platform {
class InputFile;
class OutputFile;
}  // namespace tessaly::platform

namespace tessaly::workbook {

// The most UTF-16 units a cell holds, in both formats.
inline constexpr std::size_t kMaxCellLength = 32767;

// What a sheet is. Worksheets hold the cells a user edits; chart sheets hold none; dialog
// and macro sheets are Excel 4 leftovers that batch edits skip.
enum class SheetKind { Worksheet, Chart, Dialog, Macro, Other };

struct SheetInfo {
  std::string name;  // as the tab shows it (UTF-8)
  SheetKind kind = SheetKind::Worksheet;
};

class WorkbookFile {
 public:
  virtual ~WorkbookFile() = default;

  // The grid of the format (for checking a typed position).
  virtual GridSize Grid() const = 0;
  // Sheets in tab order, whatever their type.
  virtual int SheetCount() const = 0;
  // Their names and kinds, in tab order (SheetCount of them).
  virtual std::vector<SheetInfo> Sheets() const = 0;
  // The value of a cell of the sheet at 1-based tab position `sheet`, as text
  // (ValueText.h). A missing cell or row, a sheet without cells (a chart sheet) or a
  // sheet index out of range gives the empty text.
  virtual std::string ReadCell(int sheet, CellRef cell) = 0;
  // Stores `text` in the cell by the typing rule, in memory until a save. Fails when
  // nothing was stored: a sheet without cells, a shared-formula anchor, a cell inside
  // an array formula or data table, a text longer than a cell holds.
  virtual Outcome WriteCell(int sheet, CellRef cell, std::string_view text) = 0;
  // The cell exactly as the file stores it, before any write to it, so that it can be
  // put back later: .xls its record (a FORMULA with the STRING after it; a cell of a
  // MULRK or MULBLANK as its own RK or BLANK), .xlsx its `<c>` element; the empty text
  // for a missing cell.
  virtual Expected<std::string> StoredCell(int sheet, CellRef cell);
  // Puts a cell as StoredCell gave it back in place of what the cell holds now (the
  // empty text removes the cell), in memory until a save, with the same checks as a
  // write. Fails, storing nothing, for bytes that are not one such cell of `cell`.
  virtual Outcome RestoreCell(int sheet, CellRef cell, std::string_view stored);
  // Writes the whole workbook with its edits into `out` (freshly created and empty)
  // through platform/FileOps and checks what it wrote by reading it back through `out`
  // itself; done only when the complete, checked file is there. `out` stays open either
  // way: the caller owns the file, its name, its sync (a run syncs many new files at
  // once, after their workbooks left memory) and its removal.
  virtual Outcome SaveTo(platform::OutputFile& out) = 0;
  // Writes the workbook as a new file at `path` (created exclusively, so never the file
  // it was read from): SaveTo, sync, close. On failure nothing is left at `path`.
  virtual Outcome SaveAs(const std::string& path);
};

// The cells a caller will read (ReadCell, StoredCell) once the workbook is open, told at
// the open: an engine that reads a sheet whole at the open anyway may read them in that
// same pass and keep what it found. Only a hint: an engine may ignore it, and every read
// gives what it gives without it.
struct ReadHint {
  int sheet = 0;                       // 1-based tab position; 0: no cells
  std::vector<std::string> positions;  // as typed ("E50000"), read against the engine's grid
};

// What opening a file gives: the workbook, or why it cannot be opened.
struct OpenResult {
  std::unique_ptr<WorkbookFile> file;
  Error error;
};

// The workbook at `path`, opened once for every later read: without blocking, and only
// when it is a regular file (a device or FIFO is not even opened).
Expected<std::shared_ptr<const platform::InputFile>> OpenWorkbookInput(const std::string& path);

}  // namespace tessaly::workbook
