#pragma once
// Looking for markup in a package part as it inflates, stopping at the first match, so
// that a large part is neither held nor parsed.

#include <optional>
#include <string_view>

#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook::xlsx {

// Whether a sheet part holds a formula (an `<f>` element, any prefix), found by a scan of
// its tags that stops at the first; nullopt when the part cannot be read. Markup that
// merely looks like one (in a comment) counts too, which only asks for a recalculation
// that was not needed.
std::optional<bool> SheetHoldsFormula(const ZipArchive& archive, const ZipEntry& sheet);

// Whether the part's content holds `needle`, found by a streaming scan that stops at the
// first; nullopt when the part cannot be read.
std::optional<bool> EntryContains(const ZipArchive& archive, const ZipEntry& entry, std::string_view needle);

}  // namespace tessaly::workbook::xlsx
