#pragma once
// Making the formulas of an edited package fresh when it is next opened: a cell was
// written, and the results that formulas depending on it cached in the sheets are stale.
// Nothing is recalculated here; the workbook part asks the reader to do it.

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::workbook::xlsx {

// The workbook part with `fullCalcOnLoad="1"` on its `<calcPr>`, which is added (with the
// root's prefix, where the part's element order puts it) when there is none; every
// other byte kept. nullopt when the part is not well-formed.
std::optional<std::string> WithFullCalcOnLoad(std::string_view workbookXml);

}  // namespace tessaly::workbook::xlsx
