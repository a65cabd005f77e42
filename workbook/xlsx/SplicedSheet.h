#pragma once
// Writing an edited sheet's entry without compressing the whole sheet again: the sheet
// is spliced as a stream as always, up to a window past its last change, while the
// places where it changes are noted; then the old deflate stream is kept but for the
// blocks around those places, which are compressed anew. Where a resume point lies above
// the first edit, the splice starts there instead of at the sheet's start.

#include <optional>
#include <vector>

#include "workbook/core/Error.h"
#include "workbook/xlsx/DeflateBlocks.h"
#include "workbook/xlsx/ResumePoints.h"
#include "workbook/xlsx/SheetSplice.h"
#include "workbook/xlsx/ZipArchive.h"
#include "workbook/xlsx/ZipWriter.h"

namespace tessaly::workbook::xlsx {

// Writes the data of `sheet`, whose deflate blocks are `blocks` and resume points
// `resume` (none when null), with `edits` applied, into the entry begun last in `writer`,
// and ends the entry. Nothing when the old stream does not allow a splice and nothing was
// written (the sheet is then to be compressed whole); else whether the entry was written
// and passed its checks (the sheet's own check being the one the entry was begun with).
// `startedAt`, when given, learns where in the sheet's content the splice started
// reading (0: at its start).
std::optional<Outcome> WriteSplicedSheet(const ZipArchive& archive, const ZipEntry& sheet,
                                         const BlockIndex& blocks, const SheetResume* resume,
                                         const std::vector<CellEdit>& edits, ZipWriter& writer,
                                         std::uint64_t* startedAt = nullptr);

}  // namespace tessaly::workbook::xlsx
