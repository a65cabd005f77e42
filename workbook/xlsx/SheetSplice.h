#pragma once
// Writing a sheet part anew as a stream: every byte is passed through except the cells
// being written, which are replaced or inserted in row and column order with the
// sheet's own namespace prefix, and `<dimension>` and the rows' `spans`, widened where
// a new cell lies outside them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/core/CellAddress.h"
#include "workbook/core/Error.h"
#include "workbook/xlsx/StreamChange.h"
#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

struct CellEdit {
  // Stored: a whole `<c>` element put back as it was kept; Remove: the cell goes.
  enum class Kind { Blank, Number, Text, Stored, Remove };
  CellRef cell;
  Kind kind = Kind::Blank;
  std::string value;     // Number: the `<v>` text; Text: escaped for the XML; Stored: the element
  int newCellStyle = -1;  // `s` for a cell that does not exist yet
};

using ByteSink = std::function<bool(std::string_view)>;

// Streams `sheet` to `out` with the edits (sorted by row, then column, one per cell)
// applied; false when the sheet cannot be read or is not as a sheet must be. Where
// `changes` is given, it learns where the output differs from the sheet's bytes.
bool SpliceSheet(const ZipArchive& archive, const ZipEntry& sheet, const std::vector<CellEdit>& edits,
                 const ByteSink& out, const ChangeSink* changes = nullptr);

// SpliceSheet with the new sheet checked by a SheetChecker as it streams past (on a
// thread of its own); why not when the splice or the check fails. A failure of `out`
// itself is the caller's to tell.
Outcome SpliceSheetChecked(const ZipArchive& archive, const ZipEntry& sheet, const std::vector<CellEdit>& edits,
                           const ByteSink& out, const ChangeSink* changes = nullptr);

}  // namespace tessaly::workbook::xlsx
