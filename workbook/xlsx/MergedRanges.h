#pragma once
// The merged ranges of a sheet part (`<mergeCells>`, after the cells), found by a scan
// that passes over the rows without looking into them.

#include <optional>
#include <utility>
#include <vector>

#include "workbook/core/CellAddress.h"
#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

using CellRange = std::pair<CellRef, CellRef>;  // top-left and bottom-right corners

// Every `<mergeCell ref>` of the sheet; nullopt when the part cannot be read.
std::optional<std::vector<CellRange>> ReadMergedRanges(const ZipArchive& archive,
                                                       const ZipEntry& sheet);

// Whether `cell` lies in one of the ranges without being its top-left cell: no program
// shows what such a cell holds.
bool IsCoveredCell(const std::vector<CellRange>& ranges, CellRef cell);

}  // namespace tessaly::workbook::xlsx
