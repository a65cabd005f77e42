#pragma once
// Making the formulas of an edited package fresh when it is next opened: a cell was
// written, and the results that formulas depending on it cached in the sheets are stale.
// Nothing is recalculated here; the workbook part asks the reader to do it.

#include <optional>
#include <string>
#include <string_view>

#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

// Whether a sheet part holds a formula (an `<f>` element, any prefix), found by a scan of
// its tags that stops at the first; nullopt when the part cannot be read. Markup that
// merely looks like one (in a comment) counts too, which only asks for a recalculation
// that was not needed.
std::optional<bool> SheetHoldsFormula(const ZipArchive& archive, const ZipEntry& sheet);

// The workbook part with `fullCalcOnLoad="1"` on its `<calcPr>`, which is added (with the
// root's prefix, where the part's element order puts it) when there is none; every
// other byte kept. nullopt when the part is not well-formed.
std::optional<std::string> WithFullCalcOnLoad(std::string_view workbookXml);

}  // namespace tessaly::workbook::xlsx
