#pragma once
// Writing an edited sheet's entry without compressing the whole sheet again: the sheet
// is spliced as a stream as always, up to a window past its last change, while the
// places where it changes are noted; then the old deflate stream is kept but for the
// blocks around those places, which are compressed anew.

#include <optional>
#include <vector>

#include "workbook/core/Error.h"
#include "workbook/xlsx/DeflateBlocks.h"
#include "workbook/xlsx/SheetSplice.h"
#include "workbook/xlsx/ZipArchive.h"
#include "workbook/xlsx/ZipWriter.h"

namespace tessaly::workbook::xlsx {

// Writes the data of `sheet`, whose deflate blocks are `blocks`, with `edits` applied,
// into the entry begun last in `writer`, and ends the entry. Nothing when the old
// stream does not allow a splice and nothing was written (the sheet is then to be
// compressed whole); else whether the entry was written and passed its checks (the
// sheet's own check being the one the entry was begun with).
std::optional<Outcome> WriteSplicedSheet(const ZipArchive& archive, const ZipEntry& sheet,
                                         const BlockIndex& blocks,
                                         const std::vector<CellEdit>& edits, ZipWriter& writer);

}  // namespace tessaly::workbook::xlsx
