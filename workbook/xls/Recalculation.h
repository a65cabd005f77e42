#pragma once
// Making the formulas of an edited workbook fresh when it is next opened: a cell was
// written, and the results that formulas depending on it cached are stale. Nothing is
// recalculated here; the flags readers honour are set in place, which changes no size.

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/Globals.h"
#include "workbook/xls/SheetLayout.h"

namespace tessaly::workbook::xls {

// A cell of a sheet (1-based) whose FORMULA record stays as it is: one put back exactly
// as it was stored.
using KeptFormula = std::tuple<int, std::uint32_t, std::uint32_t>;  // sheet, row, column

// When the sheets hold formulas: every FORMULA record of a sheet but the kept ones gets
// fAlwaysCalc (gnumeric then recalculates it on load, Excel at its next recalculation),
// and RECALCID names engine 0, older than any, which makes Excel recalculate every
// formula right after loading. The flags are set where the records' data lies, which must
// be buffers the caller owns and may change (the stream read, an edit's own records);
// `sheets` are the records' layouts.
void MarkFormulasForRecalculation(const std::vector<Record>& records, const Globals& globals,
                                  const std::vector<SheetLayout>& sheets,
                                  const std::set<KeptFormula>& kept);

}  // namespace tessaly::workbook::xls
