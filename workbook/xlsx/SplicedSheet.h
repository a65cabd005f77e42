#pragma once
// Writing an edited sheet's entry without compressing the whole sheet again: the sheet
// is spliced as a stream as always (and checked as it passes), while the places where
// it changes are noted; then the old deflate stream is kept but for the blocks around
// those places, which are compressed anew.

#include <vector>

#include "workbook/xlsx/DeflateBlocks.h"
#include "workbook/xlsx/SheetSplice.h"
#include "workbook/xlsx/ZipArchive.h"
#include "workbook/xlsx/ZipWriter.h"

namespace tessaly::workbook::xlsx {

enum class SplicedSheet {
  Written,     // the entry is written and checked
  NotSpliced,  // nothing written: the stream does not allow a splice, compress it whole
  Failed,      // the sheet cannot be spliced or the entry could not be written
};

// Writes the data of `sheet`, whose deflate blocks are `blocks`, with `edits` applied,
// into the entry begun last in `writer`.
SplicedSheet WriteSplicedSheet(const ZipArchive& archive, const ZipEntry& sheet, const BlockIndex& blocks,
                               const std::vector<CellEdit>& edits, ZipWriter& writer);

}  // namespace tessaly::workbook::xlsx
